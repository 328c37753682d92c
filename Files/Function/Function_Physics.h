// The physics built-ins (physics_*): the world, fixture definitions, the
// calling instance's body, joints and particles.
#pragma once

// Adds the group's 98 built-ins to the built-in table, in their fixed
// order.
void InitPhysicsFunctions();
