// Arbitrary [order]s (with their filters, commands and "test" expressions)
// and an arbitrary "ai_memory" for a side played by the tolmer AI, one turn
// each on the AI tests' tolmer board.

#include "ai/tolmer_evaluator.hpp"
#include "base/config.hpp"
#include "base/log.hpp"
#include "fuzz_support.hpp"
#include "support/ai_game.hpp"

#include <cstddef>
#include <cstdint>
#include <sstream>

namespace {

/** A stream that keeps nothing of what is written to it. */
class null_buffer : public std::streambuf
{
protected:
	int overflow(int c) override { return c; }
	std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	if(size > 8192) {
		return 0;
	}
	static null_buffer nothing;
	static std::ostream quiet_stream(&nothing);
	static const config base = [] {
		lg::set_log_timestamps(false);
		for(const char* domain : {"ai", "engine", "general", "config", "replay"}) {
			lg::set_log_domain_severity(domain, -1);
		}
		return korvane::test::ai_fixture("tolmer.cfg");
	}();
	const tolmer::diagnostics_scope quiet(quiet_stream);

	config doc;
	if(!fuzz::read_kvl_input(doc, data, size)) {
		return 0;
	}
	config level = base;
	config& side = *level.get_children("side")[0];
	config& ai = *side.child("ai");
	ai.clear_children("order");
	for(const config* order : doc.get_children("order")) {
		ai.add_child("order", *order);
	}
	if(const config* memory = doc.child("ai_memory")) {
		side.clear_children("ai_memory");
		side.add_child("ai_memory", *memory);
	}

	korvane::test::ai_board board(level);
	korvane::test::play_ai_turns(board, 1, 1, {"tolmer_ai", "ai2"});
	return 0;
}
