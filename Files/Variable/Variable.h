// The global variables of game code.
//
// So far only the two objects that hold them, which the collector roots;
// the built-in variable registry and variable access by id come with the
// rest of this module.
#pragma once

class ZQObjectBase;

// The object whose slots hold the game's global variables; made when the
// game data is processed.
extern ZQObjectBase* GlobalObject;

// Head of the global scope chain, linked through outerScope. It starts as
// GlobalObject; the object runtime makes its own global object the next
// link.
extern ZQObjectBase* GlobalScope;
