-- 10^7 calls of a method value on an object with two arguments, each call
-- reading and writing two of the object's fields. Prints the best of three
-- runs in seconds, timed by os.clock.
local function step(self, a, b)
  self.x = self.x + a
  self.y = self.y + b
end

local function run()
  local object = {x = 0, y = 0, step = step}
  local method = object.step
  for _ = 1, 10000000 do
    method(object, 1, 2)
  end
  return object.x + object.y
end

local best = math.huge
for _ = 1, 3 do
  local start = os.clock()
  local result = run()
  local spent = os.clock() - start
  assert(result == 30000000)
  if spent < best then best = spent end
end
print(string.format("%.6f", best))
