-- 10^6 inserts into a map under string keys ("k" and the number, made as
-- each is used), then 10^6 lookups of the same keys, summing the values.
-- Prints the best of three runs in seconds, timed by os.clock.
local function run()
  local map = {}
  for i = 0, 999999 do
    map["k" .. i] = i
  end
  local sum = 0
  for i = 0, 999999 do
    sum = sum + map["k" .. i]
  end
  return sum
end

local best = math.huge
for _ = 1, 3 do
  local start = os.clock()
  local result = run()
  local spent = os.clock() - start
  assert(result == 499999500000)
  if spent < best then best = spent end
end
print(string.format("%.6f", best))
