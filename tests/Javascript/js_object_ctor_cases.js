// The twin of the Object constructor cases (JSObjectCtorTest): the same
// printing as js_property_cases.js. Name lists are sorted: the runtime
// lists a property map in its own order.
'use strict';

// An object with a, b enumerable and c not.
const threeProperties = () => {
    const o = { a: 1, b: 2 };
    Object.defineProperty(o, 'c', { value: 3, writable: true, configurable: true });
    return o;
};
const withGetter = () => Object.defineProperty({ v: 1 }, 'g', { get: () => 5, enumerable: true, configurable: true });
const locks = (o) => [Object.isExtensible(o), Object.isSealed(o), Object.isFrozen(o)].join();

const cases = {
    'keys': () => Object.keys(threeProperties()).sort().join(),
    'getOwnPropertyNames': () => Object.getOwnPropertyNames(threeProperties()).sort().join(),
    'keys of an array': () => Object.keys(['x', 'y']).join(),
    'create(null)': () => String(Object.getPrototypeOf(Object.create(null))),
    'create(p, descriptors)': () => {
        const p = { inherited: 'yes' };
        const o = Object.create(p, { x: { value: 1 } });
        return [Object.getPrototypeOf(o) === p, o.x, o.inherited, Object.keys(p).join(), Object.keys(o).length].join();
    },
    'create(5)': () => String(Object.create(5)),
    'defineProperties fails before defining': () => {
        const o = {};
        try {
            Object.defineProperties(o, { a: { value: 1 }, b: 1 });
        } catch (e) {
            return `${e.name} ${Object.getOwnPropertyNames(o).length}`;
        }
        return 'no throw';
    },
    'defineProperty then descriptor': () => {
        const o = Object.defineProperty({}, 'x', { value: 7, enumerable: true });
        const d = Object.getOwnPropertyDescriptor(o, 'x');
        return [d.value, d.writable, d.enumerable, d.configurable].join();
    },
    'defineProperty with a non-object descriptor': () => String(Object.defineProperty({}, 'x', 5)),
    'freeze': () => {
        const o = Object.freeze({ a: 1 });
        let threw = 'no';
        try {
            (function () { 'use strict'; o.a = 2; })();
        } catch (e) {
            threw = e.name;
        }
        return `${locks(o)} ${o.a} ${threw}`;
    },
    'seal': () => {
        const o = Object.seal({ a: 1 });
        o.a = 2;
        return `${locks(o)} ${o.a}`;
    },
    'preventExtensions': () => {
        const o = Object.preventExtensions({ a: 1 });
        return `${locks(o)} ${Object.isExtensible({})}`;
    },
    'freeze with a getter': () => {
        const o = Object.freeze(withGetter());
        return `${locks(o)} ${o.g}`;
    },
    'seal with a getter': () => `${locks(Object.seal(withGetter()))}`,
    'empty object locks': () => locks(Object.preventExtensions({})),
    'toString of an array': () => Object.prototype.toString.call([1]),
    'toString of arguments': () => (function () { return Object.prototype.toString.call(arguments); })(),
    'toString of a plain object': () => Object.prototype.toString.call({}),
    'valueOf is the object': () => {
        const o = {};
        return String(o.valueOf() === o);
    },
    'hasOwnProperty of undefined value': () => {
        const o = { u: undefined };
        return [o.hasOwnProperty('u'), o.hasOwnProperty('v'), o.hasOwnProperty('toString')].join();
    },
    'Object(value)': () => [typeof Object(5), typeof Object('s'), typeof Object(), typeof Object(null)].join(),
    'Object(object) is the object': () => {
        const o = {};
        return [Object(o) === o, new Object(o) === o].join();
    },
    'getPrototypeOf Object.prototype': () => String(Object.getPrototypeOf(Object.prototype)),
    'toLocaleString': () => ({ toString: () => 'mine' }).toLocaleString(),
};

for (const [name, run] of Object.entries(cases)) {
    try {
        console.log(`${name}: ${run()}`);
    } catch (e) {
        console.log(`${name}: threw ${e && e.name ? e.name : String(e)}`);
    }
}
