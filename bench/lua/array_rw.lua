-- 10^6 passes over a local array of 20 elements, each pass reading and
-- writing every element. Prints the best of three runs in seconds, timed by
-- os.clock.
local function run()
  local t = {}
  for i = 1, 20 do t[i] = i end
  for _ = 1, 1000000 do
    for i = 1, 20 do
      t[i] = t[i] + 1
    end
  end
  return t[20]
end

local best = math.huge
for _ = 1, 3 do
  local start = os.clock()
  local result = run()
  local spent = os.clock() - start
  assert(result == 1000020)
  if spent < best then best = spent end
end
print(string.format("%.6f", best))
