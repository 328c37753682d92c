-- The vertex batch's peer, run by the 2D framework with SDL_VIDEODRIVER=offscreen.
--   love bench/love quad QUADS ROUNDS   fills a sprite batch of QUADS quads of
--                                       one 16x16 image, then clears it, ROUNDS
--                                       times; prints microseconds per quad,
--                                       after checking the batch holds them all
--   love bench/love draws QUADS         draws QUADS quads of one image and
--                                       prints the draw calls the frame took
-- The first number printed is the figure; anything else goes to stderr.
local function image()
  local data = love.image.newImageData(16, 16)
  data:mapPixel(function() return 1, 1, 1, 1 end)
  return love.graphics.newImage(data)
end

local function quad(quads, rounds)
  local batch = love.graphics.newSpriteBatch(image(), quads, "stream")
  -- One untimed round, so the batch's buffer exists before timing.
  for q = 0, quads - 1 do batch:add((q % 100) * 0.01, 0) end
  if batch:getCount() ~= quads then return nil end
  batch:clear()
  local start = love.timer.getTime()
  for _ = 1, rounds do
    for q = 0, quads - 1 do batch:add((q % 100) * 0.01, 0) end
    batch:clear()
  end
  local spent = love.timer.getTime() - start
  return spent * 1e6 / (quads * rounds)
end

local function draws(quads)
  local img = image()
  love.graphics.origin()
  love.graphics.clear()
  local before = love.graphics.getStats().drawcalls
  for q = 0, quads - 1 do love.graphics.draw(img, (q % 200) * 0.01, 0) end
  return love.graphics.getStats().drawcalls - before
end

function love.load(args)
  local mode, quads, rounds = args[1], tonumber(args[2]), tonumber(args[3])
  local figure
  if mode == "quad" and quads and rounds then
    figure = quad(quads, rounds)
  elseif mode == "draws" and quads then
    figure = draws(quads)
  end
  if not figure then
    io.stderr:write("usage: love bench/love quad QUADS ROUNDS | draws QUADS (the batch must hold QUADS)\n")
    love.event.quit(1)
    return
  end
  io.write(string.format("%.6f\n", figure))
  io.flush()
  love.event.quit(0)
end
