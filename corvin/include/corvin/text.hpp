// String editing, scanning, splitting and joining.
#pragma once

#include <corvin/core.hpp>

namespace corvin::text {}  // namespace corvin::text
