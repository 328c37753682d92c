// The object runtime's standard environment: what object-style code finds
// on the global object once a data file enables the object model. JS_Init
// builds the Function and Object prototypes and constructors, the global
// values and functions, the "lc" object (the engine's built-in functions,
// constants and global built-in variables), the Array, String, Boolean,
// Number, Date and RegExp prototypes and constructors, the Math and JSON
// objects and the seven error types. Members whose behaviour lives in the
// text and value modules come from their member lookups (JS_Members.h);
// one they do not answer raises the ReferenceError "unimplemented
// function".
//
// Main thread only.
#pragma once

#include <cstdint>

class ZQObjectBase;

// Builds the environment on GlobalObject (the chunk walk made it; nothing
// happens without one). Every object made is kept in a standard-object
// global.
void JS_Init();

// The "resource" object on the global object (attributes 1): for each
// family in order (objects, sprites, sounds, audio assets, backgrounds,
// paths, fonts, timelines, scripts, rooms, shaders) each existing
// resource's name holds its index; a later family's name wins.
void JS_CreateResourceObject();

// True when the name is one of the global built-in variables: those live
// on the "lc" object, the others are per-instance accessors.
bool JS_IsGlobalBuiltinVariable(const char* name);

// With the collector on, gives a new extensible instance the accessor
// pairs of the per-instance built-in variables as own properties
// (attributes 1). The pairs are made once (kept by the standard object
// JS_InstanceAccessors) and shared by every instance.
void JS_GiveInstanceAccessors(ZQObjectBase* instance);
