// The twin of the error-object cases (JSErrorObjectsTest): the same
// printing as js_property_cases.js.
'use strict';

const cases = {
    'TypeError with a message': () => String(new TypeError('bad')),
    'TypeError without a message': () => String(new TypeError()),
    'empty name': () => { const e = new Error('m'); Object.defineProperty(e, 'name', { value: '' }); return String(e); },
    'Error called without new': () => {
        const e = Error('x');
        return e.message + ' ' + e.name + ' ' + String(Object.getPrototypeOf(e) === Error.prototype);
    },
    'RangeError chain': () => {
        const p = Object.getPrototypeOf(new RangeError('r'));
        return String(p === RangeError.prototype) + ' ' + String(Object.getPrototypeOf(p) === Error.prototype) + ' ' +
            String(Object.getPrototypeOf(Error.prototype) === Object.prototype);
    },
};

for (const [name, run] of Object.entries(cases)) {
    try {
        console.log(`${name}: ${run()}`);
    } catch (e) {
        console.log(`${name}: threw ${e && e.name ? e.name : String(e)}`);
    }
}
