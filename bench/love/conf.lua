-- The batch benchmark's peer runs without sound and in a small window,
-- which SDL's offscreen driver gives without a display.
function love.conf(t)
  t.modules.audio = false
  t.modules.sound = false
  t.modules.joystick = false
  t.window.width = 256
  t.window.height = 256
  t.window.vsync = 0
end
