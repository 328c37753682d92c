#include "IO/GamepadMapping.h"

// Common pads as the Linux joystick driver numbers them: buttons in the
// order of their event codes, axes likewise, the pad's cross as hat 0
// (mask 1 up, 2 right, 4 down, 8 left). A GUID is the bus, vendor, product
// and version, each 16 bits little-endian followed by 16 zero bits; bus 3 is
// USB, 5 Bluetooth. A pad whose cross reports as two axes has it as the
// left stick: the line format has no half-axis binding.
const char kGamepadBuiltinMappings[] =
    "# Linux - event-code numbering\n"
    "# USB and Bluetooth pads\n"
    "030000005e0400008e02000014010000,Wired Twin-Stick Pad,a:b0,b:b1,x:b2,y:b3,back:b6,start:b7,guide:b8,"
    "leftshoulder:b4,rightshoulder:b5,leftstick:b9,rightstick:b10,leftx:a0,lefty:a1,lefttrigger:a2,rightx:a3,"
    "righty:a4,righttrigger:a5,dpup:h0.1,dpright:h0.2,dpdown:h0.4,dpleft:h0.8,platform:Linux,\n"
    "030000005e040000ea02000001030000,Wired Twin-Stick Pad (later model),a:b0,b:b1,x:b2,y:b3,back:b6,start:b7,"
    "guide:b8,leftshoulder:b4,rightshoulder:b5,leftstick:b9,rightstick:b10,leftx:a0,lefty:a1,lefttrigger:a2,"
    "rightx:a3,righty:a4,righttrigger:a5,dpup:h0.1,dpright:h0.2,dpdown:h0.4,dpleft:h0.8,platform:Linux,\n"
    "03000000790000000600000010010000,Generic USB Gamepad,y:b0,b:b1,a:b2,x:b3,leftshoulder:b4,rightshoulder:b5,"
    "lefttrigger:b6,righttrigger:b7,back:b8,start:b9,leftstick:b10,rightstick:b11,leftx:a0,lefty:a1,rightx:a3,"
    "righty:a4,dpup:h0.1,dpright:h0.2,dpdown:h0.4,dpleft:h0.8,platform:Linux,\n"
    "03000000100800000100000010010000,Twin USB Gamepad Adapter,y:b0,b:b1,a:b2,x:b3,lefttrigger:b4,righttrigger:b5,"
    "leftshoulder:b6,rightshoulder:b7,back:b8,start:b9,leftstick:b10,rightstick:b11,leftx:a0,lefty:a1,rightx:a3,"
    "righty:a2,dpup:h0.1,dpright:h0.2,dpdown:h0.4,dpleft:h0.8,platform:Linux,\n"
    "030000004c050000c405000011810000,Dual Analog Touch Pad,a:b0,b:b1,y:b2,x:b3,leftshoulder:b4,rightshoulder:b5,"
    "back:b8,start:b9,guide:b10,leftstick:b11,rightstick:b12,leftx:a0,lefty:a1,lefttrigger:a2,rightx:a3,righty:a4,"
    "righttrigger:a5,dpup:h0.1,dpright:h0.2,dpdown:h0.4,dpleft:h0.8,platform:Linux,\n"
    "050000004c050000c405000000810000,Dual Analog Touch Pad (wireless),a:b0,b:b1,y:b2,x:b3,leftshoulder:b4,"
    "rightshoulder:b5,back:b8,start:b9,guide:b10,leftstick:b11,rightstick:b12,leftx:a0,lefty:a1,lefttrigger:a2,"
    "rightx:a3,righty:a4,righttrigger:a5,dpup:h0.1,dpright:h0.2,dpdown:h0.4,dpleft:h0.8,platform:Linux,\n"
    "030000001008000001e5000010010000,Retro USB Pad,a:b1,b:b2,x:b0,y:b3,leftshoulder:b4,rightshoulder:b5,back:b8,"
    "start:b9,leftx:a0,lefty:a1,platform:Linux,\n";
