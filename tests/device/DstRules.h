#pragma once

#include "device/DstRule.h"

/// From 02:00 on the last Sunday of March to 03:00 on the last Sunday of October.
constexpr DstRule kEuropeanRule{true, {.month = 3, .week = 5, .hour = 2}, {.month = 10, .week = 5, .hour = 3}};

/// From 02:00 on the first Sunday of October to 03:00 on the first Sunday of April.
constexpr DstRule kSouthernRule{true, {.month = 10, .week = 1, .hour = 2}, {.month = 4, .week = 1, .hour = 3}};
