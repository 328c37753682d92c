-- The memory benchmark's peer: one line of text, with every default.
function love.draw() love.graphics.print("Hello, world", 10, 10) end
