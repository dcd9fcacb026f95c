// The server's in-place document: parsing a turn message and a level, and
// rewriting a level after a small edit (compared with a plain copy).
#include "server/simple_kvl.hpp"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string turn_message()
{
	std::string s = "[turn]\n";
	// The size is tested before each command, so the text ends with a whole command at or just
	// past 2000 bytes. The first one has x="10,11,12" and y="4,5".
	for(int i = 0; s.size() < 2000; ++i) {
		s += "\t[command]\n\t\t[move]\n\t\t\tx=\"" + std::to_string(10 + i) + "," + std::to_string(11 + i) + "," +
		     std::to_string(12 + i) + "\"\n\t\t\ty=\"" + std::to_string(4 + i) + "," + std::to_string(5 + i) +
		     "\"\n\t\t[/move]\n\t[/command]\n";
	}
	return s + "[/turn]\n";
}

std::string level()
{
	std::string s = "[scenario]\n\tid=\"bench\"\n\tmap_data=\"";
	for(int y = 0; y < 40; ++y) {
		for(int x = 0; x < 40; ++x) {
			s += x == 0 ? "" : ", ";
			s += (x + y) % 7 == 0 ? "Hh" : "Gg";
		}
		s += "\n";
	}
	s += "\"\n\tname=_ \"The Benchmark\"\n\tturns=\"30\"\n";
	// Whole sides are added until the text reaches 200000 bytes, so the number of sides follows
	// from the size.
	for(int side = 1; s.size() < 200000; ++side) {
		s += "\t[side]\n\t\tcontroller=\"human\"\n\t\tgold=\"100\"\n\t\tside=\"" + std::to_string(side) +
		     "\"\n\t\tteam_name=\"team" + std::to_string(side) + "\"\n";
		for(int u = 0; u < 20; ++u) {
			// Ids are unique, as u stays below 100: unit 5 of side 3 is "u305" with 30 + 5 = 35
			// hitpoints.
			s += "\t\t[unit]\n\t\t\texperience=\"" + std::to_string(u * 3) + "\"\n\t\t\thitpoints=\"" +
			     std::to_string(30 + u) + "\"\n\t\t\tid=\"u" + std::to_string(side * 100 + u) +
			     "\"\n\t\t\tname=\"Unit " + std::to_string(u) + "\"\n\t\t\ttype=\"Spearman\"\n\t\t\tx=\"" +
			     std::to_string(u + 1) + "\"\n\t\t\ty=\"" + std::to_string(side) + "\"\n";
			s += "\t\t\t[modifications]\n\t\t\t\t[trait]\n\t\t\t\t\tid=\"strong\"\n\t\t\t\t[/trait]\n\t\t\t[/"
			     "modifications]\n";
			s += "\t\t[/unit]\n";
		}
		s += "\t[/side]\n";
	}
	return s + "[/scenario]\n";
}

void parse(benchmark::State& state, const std::string& text)
{
	for(auto _ : state) {
		// The document is built and destroyed inside the loop, so both are timed. Reading the
		// first child's size below gives the optimizer a result it must keep.
		simple_kvl::document doc(text.c_str());
		benchmark::DoNotOptimize(doc.root().first_child().size());
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_parse_turn_2k(benchmark::State& state)
{
	// The text is made once, before the timed loop, and the temporary lives until parse() returns.
	parse(state, turn_message());
}
BENCHMARK(BM_parse_turn_2k);

void BM_parse_level_200k(benchmark::State& state)
{
	parse(state, level());
}
BENCHMARK(BM_parse_level_200k);

// One attribute of one unit changes per write: the rest is copied by block.
void BM_rewrite_level_one_edit(benchmark::State& state)
{
	const std::string text = level();
	simple_kvl::document doc(text.c_str());
	simple_kvl::node& scenario = *doc.root().child("scenario");
	// Indexes count from 0, so this is unit "u305" of side 3, which starts with 35 hitpoints. The
	// reference points into doc, which is kept for the whole loop.
	simple_kvl::node& unit = *scenario.children("side")[2]->children("unit")[5];
	const char* values[] = {"41", "42"};
	int i = 0;
	for(auto _ : state) {
		// The values alternate 41, 42, 41 and so on, and the first differs from the initial 35, so
		// every iteration is a real change. All have two digits, so the length of the text stays
		// the same.
		unit.set_attr("hitpoints", values[i++ & 1]);
		benchmark::DoNotOptimize(doc.output());
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_rewrite_level_one_edit);

// For comparison: the same level written entirely in the plain form.
void BM_rewrite_level_everything(benchmark::State& state)
{
	const std::string text = level();
	simple_kvl::document doc(text.c_str());
	for(auto _ : state) {
		// A new document for each iteration, so that every write starts from nodes just copied and
		// the cost of copy_into() is part of the time.
		simple_kvl::document copy;
		doc.root().copy_into(copy.root());
		benchmark::DoNotOptimize(copy.output());
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_rewrite_level_everything);

void BM_memcpy_level(benchmark::State& state)
{
	const std::string text = level();
	std::vector<char> out(text.size() + 1);
	for(auto _ : state) {
		// A fresh allocation each time, as the rewrite makes one.
		std::unique_ptr<char[]> buf(new char[text.size() + 1]);
		// The extra byte is the terminating null, which data() guarantees to be there.
		std::memcpy(buf.get(), text.data(), text.size() + 1);
		benchmark::DoNotOptimize(buf.get());
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_memcpy_level);

// What a relayed turn costs when the server reads it: gunzip and parse.
void BM_receive_turn_2k(benchmark::State& state)
{
	const std::string text = turn_message();
	simple_kvl::string_span image;
	// buf owns the bytes that image refers to. It is not named again but has to live as long as
	// the loop parses image.
	std::unique_ptr<char[]> buf = simple_kvl::gzip_text(text.c_str(), image);
	for(auto _ : state) {
		simple_kvl::document doc(image);
		benchmark::DoNotOptimize(doc.root().first_child().size());
	}
	// Counts the plain text, not the smaller gzip image, so the rate can be set beside that of
	// BM_parse_turn_2k.
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_receive_turn_2k);

} // namespace

BENCHMARK_MAIN();
