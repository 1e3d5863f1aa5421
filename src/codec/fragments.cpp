#include "codec/fragments.hpp"
