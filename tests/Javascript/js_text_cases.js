// The twin of the text, regular-expression and Array-method cases
// (JSStringCases.cpp): reads the cases from the input file and prints one
// line per case, "result | receiver afterwards | log", texts as UTF-16
// units.
'use strict';
const fs = require('fs');

let log = [];

function escapeUnits(text) {
    let out = '';
    for (let i = 0; i < text.length; i++) {
        const u = text.charCodeAt(i);
        if (u >= 0x20 && u < 0x7f && u !== 0x22 && u !== 0x5c) out += text[i];
        else out += '\\u' + u.toString(16).padStart(4, '0');
    }
    return out;
}

function show(value) {
    if (typeof value === 'string') return '"' + escapeUnits(value) + '"';
    if (Array.isArray(value)) {
        let out = '[';
        for (let i = 0; i < value.length; i++) out += (i > 0 ? ',' : '') + (i in value ? show(value[i]) : 'hole');
        out += ']';
        if ('index' in value) out += '@' + String(value.index);
        return out;
    }
    if (value !== null && typeof value === 'object') return 'object';
    return String(value);
}

const callbacks = {
    even: (x) => x % 2 === 0,
    double: (x) => x * 2,
    add: (a, b) => a + b,
    asc: (a, b) => a - b,
    desc: (a, b) => b - a,
    log: (x, i) => { log.push(show(i) + '=' + show(x)); },
    tag: (...a) => '<' + a.slice(0, -2).map((x) => (x === undefined ? '' : x)).join(',') + '@' + a[a.length - 2] + '>',
    upper: (m) => m.toUpperCase(),
};

function make(arg) {
    if ('n' in arg) return arg.n;
    if ('s' in arg) return arg.s;
    if ('u' in arg) return undefined;
    if ('re' in arg) return new RegExp(arg.re, arg.f);
    if ('fn' in arg) return callbacks[arg.fn];
    return arg.a.map(make);
}

const cases = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
for (const c of cases) {
    log = [];
    const receiver = make(c.r);
    const args = c.a.map(make);
    let shown;
    try {
        const method = c.m === 'get' ? function (name) { return this[name]; }
            : c.m === 'fromCharCode' ? String.fromCharCode
            : Array.isArray(receiver) ? Array.prototype[c.m] : String.prototype[c.m];
        shown = show(method.apply(receiver, args));
    } catch (e) {
        shown = 'threw ' + e.name;
    }
    console.log(shown + ' | ' + show(receiver) + ' |' + log.map((entry) => ' ' + entry).join(''));
}
