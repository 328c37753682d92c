-- The idle-menu benchmark's peer: a 640x480 window without sound, which
-- SDL's offscreen driver gives without a display.
function love.conf(t)
  t.modules.audio = false
  t.modules.sound = false
  t.modules.joystick = false
  t.window.width = 640
  t.window.height = 480
  t.window.vsync = 0
end
