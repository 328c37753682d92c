// Built-ins of services this platform does not have: advertising, social
// networks, analytics, phone tiles and console platforms. They read and
// check their arguments and answer fixed results.
#pragma once
