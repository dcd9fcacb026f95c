// What the player types into the file dialog's text box becomes a path through
// the file menu's path rules. The input is split at its first NUL into a
// directory and a name (no NUL: the whole input is both); a byte past it gives
// the parent levels. Nothing may crash or hang, and no result may be longer
// than what it was made from (plus one "/" for a join, or "/" itself).

#include "widgets/file_menu.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool ok)
{
	if(!ok) {
		std::abort();
	}
}

std::size_t bound(const std::string& s)
{
	return s.size() < 1 ? 1 : s.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	const std::string input(reinterpret_cast<const char*>(data), size);
	const std::size_t nul = input.find('\0');
	const std::string dir = input.substr(0, nul);
	const std::string name = nul == std::string::npos ? input : input.substr(nul + 1);
	const unsigned levels = size > 0 ? data[size - 1] % 8 : 1;

	using gui::file_menu;
	const std::string joined = file_menu::join_path(dir, name);
	check(joined.size() <= dir.size() + name.size() + 1);
	const std::string stripped = file_menu::without_trailing_slash(dir);
	check(stripped.size() <= dir.size());
	const std::string directory = file_menu::directory_of(dir);
	check(directory.size() <= dir.size());
	const std::string parent = file_menu::parent_directory(name, levels);
	check(parent.size() <= bound(name) && !parent.empty());
	// Going up from the parent never gets longer either.
	check(file_menu::parent_directory(parent, 1).size() <= parent.size());
	return 0;
}
