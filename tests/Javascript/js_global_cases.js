// The twin of the global number functions' cases (JSGlobalTest): each
// case is one call, printed as String() prints its answer.
'use strict';

const cases = [
    ['parseInt', ['0x1f']], ['parseInt', ['0x1f', 10]], ['parseInt', ['1f', 16]], ['parseInt', ['12abc']],
    ['parseInt', ['-077']], ['parseInt', ['z', 36]], ['parseInt', ['Z', 36]], ['parseInt', ['10', 1]],
    ['parseInt', ['10', 37]], ['parseInt', ['']], ['parseInt', ['  42']], ['parseInt', ['\t7']],
    ['parseInt', ['+5']], ['parseInt', ['-0x10']], ['parseInt', ['11', 2]], ['parseInt', ['0x10', 16]],
    ['parseInt', ['abc']], ['parseInt', ['12', 0]], ['parseInt', ['3.9']], ['parseInt', [12.7]],
    ['parseInt', ['-0']], ['parseInt', []], ['parseInt', ['7', '8']], ['parseInt', [null, 36]],
    ['parseFloat', ['3.5abc']], ['parseFloat', ['.5']], ['parseFloat', ['abc']], ['parseFloat', [' -2.5e3x']],
    ['parseFloat', ['1e-400']], ['parseFloat', ['Infinity']], ['parseFloat', ['-Infinityx']],
    ['parseFloat', ['nan']], ['parseFloat', ['']], ['parseFloat', ['\v1']], ['parseFloat', []],
    ['parseFloat', [true]],
    ['isNaN', ['abc']], ['isNaN', ['']], ['isNaN', [undefined]], ['isNaN', ['12']], ['isNaN', [null]], ['isNaN', []],
    ['isFinite', ['1e999']], ['isFinite', ['12']], ['isFinite', [Infinity]], ['isFinite', [null]], ['isFinite', [NaN]],
];

const functions = { parseInt, parseFloat, isNaN, isFinite };
cases.forEach(([name, args], i) => console.log(`${i} ${name}: ${String(functions[name](...args))}`));
