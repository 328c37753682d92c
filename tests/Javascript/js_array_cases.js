// The twin of the Array cases (JSArrayTest): the same printing as
// js_property_cases.js; an Array shows as its length and its elements,
// holes read as undefined.
'use strict';

const show = (a) => `len=${a.length} [${Array.from({ length: a.length }, (_, i) => String(a[i])).join(',')}]`;

const cases = {
    'Array(3)': () => show(Array(3)),
    'new Array(3)': () => show(new Array(3)),
    'Array("a")': () => show(Array('a')),
    'Array(1, 2)': () => show(Array(1, 2)),
    'Array()': () => show(Array()),
    'Array(-1)': () => show(Array(-1)),
    'Array(1.5)': () => show(Array(1.5)),
    'Array(2^32)': () => show(Array(4294967296)),
    'Array(true)': () => show(Array(true)),
    'shrink then grow': () => {
        const a = [1, 2, 3, 4, 5];
        a.length = 2;
        const shrunk = show(a);
        a.length = 5;
        return `${shrunk} ${show(a)}`;
    },
    'grow inside the capacity': () => {
        const a = [1, 2];
        a.length = 5;
        return show(a);
    },
    'element 10 of an empty array': () => {
        const a = [];
        a[10] = 1;
        return show(a);
    },
    'reading past the length': () => String([1, 2, 3][7]),
    'isArray': () => [Array.isArray([]), Array.isArray({}), Array.isArray(), Array.isArray(new Array(2))].join(),
    'keys of other kinds': () => {
        const a = [5, 6];
        return [a['length'], typeof a['push'], a[null], a[NaN], a[1], a['1'], a[Infinity]].map(String).join(' ');
    },
};

for (const [name, run] of Object.entries(cases)) {
    try {
        console.log(`${name}: ${run()}`);
    } catch (e) {
        console.log(`${name}: threw ${e && e.name ? e.name : String(e)}`);
    }
}
