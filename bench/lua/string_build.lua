-- 10^6 short pieces ("p" and the number modulo 100, made as each is used)
-- joined into one text of 2.9 MB, then the text hashed byte by byte (h =
-- (h * 31 + byte) mod 2^32). Lua joins many pieces through a table and
-- table.concat: appending with .. copies the whole text at every piece.
-- Prints the best of three runs in seconds, timed by os.clock.
local function run()
  local parts = {}
  for i = 0, 999999 do
    parts[i + 1] = "p" .. (i % 100)
  end
  local text = table.concat(parts)
  local h = 0
  for j = 1, #text do
    h = (h * 31 + string.byte(text, j)) % 4294967296
  end
  return h, #text
end

local best = math.huge
for _ = 1, 3 do
  local start = os.clock()
  local result, length = run()
  local spent = os.clock() - start
  assert(result == 1083540896 and length == 2900000)
  if spent < best then best = spent end
end
print(string.format("%.6f", best))
