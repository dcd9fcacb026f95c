#include "media/cursor.hpp"

namespace cursor {

namespace {
bool have_focus = true;
}

void set_focus(bool focus)
{
	have_focus = focus;
}

bool has_focus()
{
	return have_focus;
}

} // namespace cursor
