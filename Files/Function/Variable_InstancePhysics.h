// The physics built-in variables of an instance (phy_rotation, phy_mass
// ...): windows onto the instance's physics body, in pixels and degrees.
//
// Positions and velocities are divided by the room world's scale (metres
// per pixel) when read and multiplied by it when written. Reads yield
// undefined for an instance without a physics body and, for the rows that
// need the world, in a room without one; writes there are fatal errors.
// Main thread only.
#pragma once

// Registers the 28 physics variables, in id order (ids 53 to 80); the
// per-instance registration calls it between event_data and display_aa.
void Variable_BuiltIn_RegisterPhysics();
