#include "codec/userinfo.hpp"
