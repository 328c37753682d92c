-- 2 x 10^7 iterations of four double operations on locals. Prints the best
-- of three runs in seconds, timed by os.clock.
local function run()
  local a, b, c, d = 1.5, 0.25, 2.0, 0.0
  for _ = 1, 20000000 do
    a = a + b
    c = c * 0.999999
    d = d - c
    b = b / 1.0000001
  end
  return a + b + c + d
end

local best = math.huge
for _ = 1, 3 do
  local start = os.clock()
  local result = run()
  local spent = os.clock() - start
  assert(result == result)
  if spent < best then best = spent end
end
print(string.format("%.6f", best))
