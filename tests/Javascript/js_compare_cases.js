// The twin of the comparison cross table (JSCompareTest): every pair of
// the values below under ==, === and <, printed as the case driver prints
// them. "<" answers undefined where neither x < y nor x >= y holds.
'use strict';

const values = [
    () => 0, () => -0, () => NaN, () => 1, () => '1', () => 'abc', () => '', () => undefined, () => null,
    () => true, () => false, () => 1, () => 5,
    () => ({ valueOf() { return 1; }, toString() { return 'A'; } }),
    () => ({ valueOf() { return this; }, toString() { return 'abc'; } }),
    () => ({ valueOf() { return this; }, toString() { return this; } }),
    () => '\uffff', () => '\u{1f600}', () => 5,
];

function less(x, y) {
    if (x < y) return true;
    return x >= y ? false : undefined;
}

const ops = { '==': (x, y) => x == y, '===': (x, y) => x === y, '<': less };
for (let i = 0; i < values.length; ++i) {
    for (let j = 0; j < values.length; ++j) {
        for (const [op, run] of Object.entries(ops)) {
            const name = `${i} ${op} ${j}`;
            try {
                console.log(`${name}: ${String(run(values[i](), values[j]()))}`);
            } catch (e) {
                console.log(`${name}: threw ${e && e.name ? e.name : String(e)}`);
            }
        }
    }
}
