// The twin of the object runtime's property cases (JSPropertyCasesTest):
// each case answers a text or throws, and is printed as "name: text" or
// "name: threw <error name>".
'use strict';

function data(value, writable, enumerable, configurable) {
    return { value, writable, enumerable, configurable };
}
function accessor(get, set, enumerable, configurable) {
    return { get, set, enumerable, configurable };
}
const get42 = function () { return 42; };
const get7 = function () { return 7; };
const getTag = function () { return this.tag; };
const setKept = function (v) { this.kept = v; };

function flags(o, name) {
    const d = Object.getOwnPropertyDescriptor(o, name);
    return (d.enumerable ? 1 : 0) + (d.configurable ? 2 : 0) + (d.writable ? 4 : 0);
}

const cases = {
    'define over writable': () => {
        const o = {}; o.x = 1;
        Object.defineProperty(o, 'x', data(2, true, true, true));
        return String(o.x);
    },
    'define on non-extensible': () => {
        const o = {}; Object.preventExtensions(o);
        Object.defineProperty(o, 'x', data(1, true, true, true));
        return 'defined';
    },
    'read-only other value': () => {
        const o = {}; Object.defineProperty(o, 'x', data(1, false, false, false));
        Object.defineProperty(o, 'x', data(2, false, false, false));
        return 'defined';
    },
    'read-only same value': () => {
        const o = {}; Object.defineProperty(o, 'x', data(1, false, false, false));
        Object.defineProperty(o, 'x', data(1, false, false, false));
        return String(o.x);
    },
    'read-only zero over minus zero': () => {
        const o = {}; Object.defineProperty(o, 'x', data(-0, false, false, false));
        Object.defineProperty(o, 'x', data(0, false, false, false));
        return 'defined';
    },
    'non-configurable asks configurable': () => {
        const o = {}; Object.defineProperty(o, 'x', data(1, true, false, false));
        Object.defineProperty(o, 'x', data(1, true, false, true));
        return 'defined';
    },
    'non-configurable asks enumerable': () => {
        const o = {}; Object.defineProperty(o, 'x', data(1, true, false, false));
        Object.defineProperty(o, 'x', data(1, true, true, false));
        return 'defined';
    },
    'non-configurable writable takes a value': () => {
        const o = {}; Object.defineProperty(o, 'x', data(1, true, false, false));
        Object.defineProperty(o, 'x', data(5, true, false, false));
        return String(o.x);
    },
    'data to accessor': () => {
        const o = {}; o.x = 1;
        Object.defineProperty(o, 'x', accessor(get42, undefined, true, true));
        return String(o.x);
    },
    'accessor back to data': () => {
        const o = {}; Object.defineProperty(o, 'x', accessor(get42, undefined, true, true));
        Object.defineProperty(o, 'x', data(3, true, true, true));
        return String(o.x) + ' ' + flags(o, 'x');
    },
    'data to accessor, not configurable': () => {
        const o = {}; Object.defineProperty(o, 'x', data(1, true, true, false));
        Object.defineProperty(o, 'x', accessor(get42, undefined, true, false));
        return 'defined';
    },
    'getter redefined': () => {
        const o = {}; Object.defineProperty(o, 'x', accessor(get42, undefined, false, true));
        Object.defineProperty(o, 'x', accessor(get7, undefined, false, true));
        return String(o.x);
    },
    'sealed getter': () => {
        const o = {}; Object.defineProperty(o, 'x', accessor(get42, undefined, true, true));
        Object.defineProperty(o, 'x', accessor(get42, undefined, true, false));
        return String(o.x);
    },
    'frozen getter other function': () => {
        const o = {}; Object.defineProperty(o, 'x', accessor(get42, undefined, false, false));
        Object.defineProperty(o, 'x', accessor(get7, undefined, false, false));
        return 'defined';
    },
    'frozen getter same function': () => {
        const o = {}; Object.defineProperty(o, 'x', accessor(get42, undefined, false, false));
        Object.defineProperty(o, 'x', accessor(get42, undefined, false, false));
        return String(o.x);
    },
    'NaN after one and back': () => {
        const o = {}; o.x = 1; o.x = NaN;
        const first = String(o.x);
        o.x = 1;
        return first + ' ' + String(o.x);
    },
    'strict delete of non-configurable': () => {
        const o = {}; Object.defineProperty(o, 'x', data(1, true, true, false));
        delete o.x;
        return 'deleted';
    },
    'sloppy delete of non-configurable': () => {
        const o = {}; Object.defineProperty(o, 'x', data(1, true, true, false));
        return String(Reflect.deleteProperty(o, 'x')) + ' ' + String(o.x);
    },
    'delete of configurable': () => {
        const o = {}; o.x = 1;
        return String(delete o.x) + ' ' + String('x' in o);
    },
    'delete of unknown name': () => String(delete ({})['never seen']),
    'prototype getter sees the receiver': () => {
        const p = {}; Object.defineProperty(p, 'x', accessor(getTag, undefined, true, true));
        const o = Object.create(p); o.tag = 'child';
        return String(o.x);
    },
    'accessor without getter': () => {
        const o = {}; Object.defineProperty(o, 'x', accessor(undefined, setKept, true, true));
        return String(o.x);
    },
    'setter on the prototype': () => {
        const p = {}; Object.defineProperty(p, 'x', accessor(undefined, setKept, true, true));
        const o = Object.create(p); o.x = 9;
        return String(o.kept) + ' ' + String(Object.prototype.hasOwnProperty.call(o, 'x'));
    },
    'read-only write, throw flag': () => {
        const o = {}; Object.defineProperty(o, 'x', data(1, false, true, true));
        o.x = 2;
        return 'written';
    },
    'read-only write, no throw flag': () => {
        const o = {}; Object.defineProperty(o, 'x', data(1, false, true, true));
        Reflect.set(o, 'x', 2);
        return String(o.x);
    },
    'write keeps attributes': () => {
        const o = {}; Object.defineProperty(o, 'x', data(1, true, false, true));
        o.x = 2;
        return String(o.x) + ' ' + flags(o, 'x');
    },
    'array index write': () => {
        const a = [1, 2, 3, 4, 5]; a['3'] = 9;
        return String(a[3]) + ' ' + a.length;
    },
    'array named write': () => {
        const a = [1, 2, 3]; a['3a'] = 1; a['3a'] = 9;
        return String(a['3a']) + ' ' + a.length;
    },
    'arguments write keeps length': () => {
        return (function () { arguments[1] = 9; return String(arguments[1]) + ' ' + arguments.length; })(1, 2, 3);
    },
};

for (const [name, run] of Object.entries(cases)) {
    try {
        console.log(`${name}: ${run()}`);
    } catch (e) {
        console.log(`${name}: threw ${e && e.name ? e.name : String(e)}`);
    }
}
