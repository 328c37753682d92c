// The twin of the for-in cases (JSForInTest): each case prints the names a
// for-in loop yields, sorted and joined by commas.
'use strict';

function names(object) {
    const found = [];
    for (const k in object) found.push(k);
    return found.sort().join(',');
}

function hidden(object, name, value) {
    Object.defineProperty(object, name, { value, writable: true, configurable: true, enumerable: false });
}

const cases = {
    'prototypes and shadowing': () => {
        const base = { a: 1, shadow: 1 };
        hidden(base, 'hidden', 1);
        const mid = Object.create(base);
        mid.b = 2;
        mid.shadow = 2;
        mid.undef = undefined;
        mid.gone = 1;
        delete mid.gone;
        const object = Object.create(mid);
        object.c = 3;
        hidden(object, 'a', 9);
        return names(object);
    },
    'array names and indexes': () => {
        const array = [10, 20, 30];
        array.x = 1;
        return names(array);
    },
    'over undefined': () => names(undefined),
    'over null': () => names(null),
    'a plain object': () => names({ p: 1, q: 2 }),
};

for (const [name, run] of Object.entries(cases)) {
    try {
        console.log(`${name}: ${run()}`);
    } catch (e) {
        console.log(`${name}: threw ${e && e.name ? e.name : String(e)}`);
    }
}
