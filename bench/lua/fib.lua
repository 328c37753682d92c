-- fib(30) by recursive calls. Prints the best of three runs in seconds,
-- timed by os.clock.
local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end

local best = math.huge
for _ = 1, 3 do
  local start = os.clock()
  local result = fib(30)
  local spent = os.clock() - start
  assert(result == 832040)
  if spent < best then best = spent end
end
print(string.format("%.6f", best))
