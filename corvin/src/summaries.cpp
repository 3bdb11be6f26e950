#include <corvin/distfunc.hpp>
