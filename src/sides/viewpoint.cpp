/*
 * Defines viewpoint's destructor, its only virtual function that is not pure.
 */
#include "sides/viewpoint.hpp"

viewpoint::~viewpoint() = default;
