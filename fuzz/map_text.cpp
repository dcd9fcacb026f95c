// Map text reader: hostile text must fail with one of the map's errors, and
// whatever loads must write itself back to text that loads to the same map.

#include "base/config.hpp"
#include "base/kvl_exception.hpp"
#include "base/log.hpp"
#include "map/map.hpp"
#include "serialization/parser.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const char* terrain_kvl = R"(
[terrain]
    string=Gg
[/terrain]
[terrain]
    string=Hh
[/terrain]
[terrain]
    string=Gg^Vh
    gives_income=yes
[/terrain]
[terrain]
    string=Kh
    recruit_from=yes
[/terrain]
[terrain]
    string=_s
[/terrain]
[terrain]
    string=_f
[/terrain]
[terrain]
    string=_off^_usr
[/terrain]
)";

const config& game_config()
{
	static const config cfg = [] {
		config c;
		read_kvl_string(c, terrain_kvl);
		return c;
	}();
	return cfg;
}

void check(bool ok)
{
	if(!ok) {
		std::abort();
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	// Rejected maps log; keep the fuzzer's output readable and its memory flat.
	static lg::output_scope quiet(lg::null_stream());
	lg::data_problem_stream().str("");

	const std::string text(reinterpret_cast<const char*>(data), size);
	try {
		gamemap m(game_config(), text);
		check(m.width() >= 0 && m.height() >= 0);
		check(m.full_width() == m.width() + 2 * m.border_size() || m.full_width() == 0);
		for(const auto& v : m.villages()) {
			check(m.on_board(v) && m.is_village(v));
		}
		for(int x = -3; x < m.width() + 3; ++x) {
			m.get_terrain(gamemap::location(x, -3));
			m.get_terrain(gamemap::location(x, m.height() + 2));
		}
		m.get_weighted_terrain_frequencies();

		const std::string once = m.write();
		gamemap again(game_config(), once);
		check(again.write() == once);
		check(again.width() == m.width() && again.height() == m.height());
		check(again.villages() == m.villages());
	} catch(const gamemap::incorrect_format_exception&) {
	} catch(const tkvl_exception&) {
	} catch(const config::error&) {
	}
	return 0;
}
