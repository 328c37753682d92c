-- The idle-menu benchmark's peer: a menu-like scene redrawn at 60 frames a
-- second, with no other work: a full-window image, 20 lines of text and
-- 12 sprites, as the game's menu draws its background, texts and buttons.
local period = 1 / 60
local background, sprite
local lines = {}

local function image(width, height, shade)
  local data = love.image.newImageData(width, height)
  data:mapPixel(function(x, y)
    return shade(x, y, width, height)
  end)
  return love.graphics.newImage(data)
end

function love.load()
  background = image(640, 480, function(x, y, w, h) return x / w, y / h, 0.5, 1 end)
  sprite = image(64, 32, function(x, y, w, h) return 0.9, 0.6, 0.2, (x + y) % 2 end)
  for i = 1, 20 do lines[i] = string.format("Menu line %d: the quick brown fox", i) end
end

function love.draw()
  love.graphics.setColor(1, 1, 1, 1)
  love.graphics.draw(background, 0, 0)
  for i = 1, 12 do
    love.graphics.draw(sprite, 40 + ((i - 1) % 4) * 150, 300 + math.floor((i - 1) / 4) * 50)
  end
  for i = 1, 20 do love.graphics.print(lines[i], 20, 10 + (i - 1) * 14) end
end

-- LÖVE's own loop without vsync runs unpaced; this one sleeps to the next
-- frame's due time as a game at 60 frames a second does.
function love.run()
  love.load(love.arg.parseGameArguments(arg), arg)
  love.timer.step()
  local due = love.timer.getTime()
  return function()
    love.event.pump()
    for name in love.event.poll() do
      if name == "quit" then return 0 end
    end
    love.timer.step()
    love.graphics.origin()
    love.graphics.clear(0, 0, 0)
    love.draw()
    love.graphics.present()
    due = due + period
    local wait = due - love.timer.getTime()
    if wait > 0 then love.timer.sleep(wait) else due = love.timer.getTime() end
  end
end
