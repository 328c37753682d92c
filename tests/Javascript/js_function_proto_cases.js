// The twin of the Function.prototype cases (JSFunctionProtoTest): the
// same printing as js_property_cases.js. Not strict: a call without a
// this object runs with the global object as this.
const record = function (...args) {
    const self = this === globalThis ? 'global' : Object.prototype.toString.call(this);
    return `${self} (${args.map(String).join(',')})`;
};

const cases = {
    'apply with an array-like': () => record.apply({}, { length: 2, 0: 'a', 1: 'b' }),
    'apply with null': () => record.apply(undefined, null),
    'apply with undefined': () => record.apply(undefined, undefined),
    'apply with only a this': () => record.apply(undefined),
    'apply with a length of 0': () => record.apply(undefined, { length: 0, 0: 'x' }),
    'apply without a length': () => record.apply(undefined, { 0: 'x' }),
    'apply with a text length': () => record.apply(undefined, { length: '1', 0: 'x' }),
    'apply with 5': () => record.apply(undefined, 5),
    'call with undefined': () => record.call(undefined, 1, 2),
    'call with nothing': () => record.call(),
    'call with 5': () => record.call(5),
    'call with a text': () => record.call('s', true),
    'bind length 3 with one argument': () => String(function (a, b, c) {}.bind({}, 1).length),
    'bind length 3 with a this only': () => String(function (a, b, c) {}.bind({}).length),
    'bind length 3 with nothing': () => String(function (a, b, c) {}.bind().length),
    'bind length 3 with four arguments': () => String(function (a, b, c) {}.bind({}, 1, 2, 3, 4).length),
    'bound arguments go first': () => record.bind(5, 'x', 'y')('z'),
    'a bound function bound again': () => record.bind(5, 'x').bind('t', 'y')('z'),
    'Function() gives undefined': () => String(Function.prototype()),
};

for (const [name, run] of Object.entries(cases)) {
    try {
        console.log(`${name}: ${run()}`);
    } catch (e) {
        console.log(`${name}: threw ${e && e.name ? e.name : String(e)}`);
    }
}
