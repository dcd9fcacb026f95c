// The command stream, each pair timed in alternating rounds of one run:
// - recording 50,000 mixed commands with 4 draws each beside building the
//   same nodes with plain config calls: within 1.5x;
// - reading every number back beside reading the same numbers out of the
//   plain tree with config calls: at most 1.5 times (0.89 to 1.02
//   measured: reading twice as dear misses);
// - one undo at the end of a 50,000-command stream beside recording the move,
//   rename and chat line it undoes: at most 1.8 times (1.08 to 1.21 measured),
//   where the former 0.1 ms mean let a hundredfold slowdown pass.

#include "bench_support.hpp"

#include "base/config.hpp"
#include "map/location.hpp"
#include "replay/random.hpp"
#include "replay/replay.hpp"

#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

namespace {

constexpr int command_count = 50000;
constexpr int draws = 4;

volatile long long sink;

int fresh()
{
	return std::rand() & 0x7fffffff;
}

map_location hex(int i)
{
	return map_location(i % 40, (i / 40) % 40);
}

/** One command of each common kind in turn, as play records them. */
void record(replay& r, int i)
{
	switch(i % 8) {
	case 0:
		r.add_movement(hex(i), hex(i + 1));
		break;
	case 1:
		r.add_attack(hex(i), hex(i + 1), 1, 0);
		break;
	case 2:
		r.add_recruit(i % 5, hex(i));
		break;
	case 3:
		r.add_rename("Tamsin", hex(i));
		break;
	case 4:
		r.end_turn();
		break;
	case 5:
		r.add_choice(i % 3);
		break;
	case 6:
		r.add_event("moveto", hex(i));
		break;
	default:
		r.add_movement(hex(i + 2), hex(i));
		break;
	}
}

void write_loc(config& cfg, const map_location& l)
{
	cfg["x"] = std::to_string(l.x + 1);
	cfg["y"] = std::to_string(l.y + 1);
}

/** The same nodes as record() and its draws, built with plain config calls. */
void build_plain(config& root, int i, config*& bound)
{
	config& cmd = root.add_child("command");
	auto pair = [&](const char* tag) -> config& {
		config& a = cmd.add_child(tag);
		write_loc(a.add_child("source"), hex(i));
		write_loc(a.add_child("destination"), hex(i + 1));
		return a;
	};
	switch(i % 8) {
	case 0:
		pair("move");
		break;
	case 1: {
		config& a = pair("attack");
		a["weapon"] = std::to_string(1);
		a["defender_weapon"] = std::to_string(0);
		break;
	}
	case 2: {
		config& a = cmd.add_child("recruit");
		a["value"] = std::to_string(i % 5);
		write_loc(a, hex(i));
		break;
	}
	case 3: {
		cmd["async"] = "yes";
		config& a = cmd.add_child("rename");
		write_loc(a, hex(i));
		a["name"] = "Tamsin";
		break;
	}
	case 4:
		cmd.add_child("end_turn");
		break;
	case 5:
		cmd.add_child("choose")["value"] = std::to_string(i % 3);
		break;
	case 6: {
		cmd["undo"] = "no";
		config& a = cmd.add_child("fire_event");
		a["raise"] = "moveto";
		write_loc(a.add_child("source"), hex(i));
		break;
	}
	default:
		pair("move");
		break;
	}
	// A rename binds no random context: its numbers go to the command before.
	if(i % 8 != 3) {
		bound = &cmd;
	}
	for(int d = 0; d < draws; ++d) {
		bound->add_child("random")["value"] = std::to_string(fresh());
	}
}

/** The whole stream of record() into @a r, each command with its draws. */
void record_all(replay& r)
{
	random_source_scope installed(&r);
	r.add_start();
	for(int i = 0; i < command_count; ++i) {
		record(r, i);
		for(int d = 0; d < draws; ++d) {
			get_random();
		}
	}
}

/** The same nodes into @a root with plain config calls. */
void build_plain_all(config& root)
{
	config* bound = &root.add_child("command");
	for(int i = 0; i < command_count; ++i) {
		build_plain(root, i, bound);
	}
}

/** Every stored number of the stream read back in order; their count. */
long long read_back(replay& stream)
{
	stream.rewind();
	random_source_scope installed(&stream);
	long long sum = 0, n = 0;
	while(config* cmd = stream.next_command()) {
		const std::size_t stored = cmd->get_children("random").size();
		for(std::size_t d = 0; d < stored; ++d) {
			sum += get_random();
			++n;
		}
	}
	sink = sum;
	return n;
}

/** The same numbers read out of build_plain's tree @a root with config calls. */
void read_plain(const config& root)
{
	long long sum = 0;
	for(const config* cmd : root.get_children("command")) {
		for(const config* r : cmd->get_children("random")) {
			sum += std::atoi(r->get_attribute("value").str().c_str());
		}
	}
	sink = sum;
}

} // namespace

int main()
{
	bench::targets gate;
	fresh_random_scope numbers(fresh);
	const int reps = 7;
	// The stream to read back is recorded first, into memory no other tree has
	// used yet, and read again after the recording runs below have freed their
	// trees, when its nodes lie among reused blocks all over the heap.
	replay stream;
	record_all(stream);
	config plain;
	build_plain_all(plain);
	long long numbers_read = 0;
	const bench::comparison reading = bench::alternate(
		15, [&] { numbers_read = read_back(stream); }, [&] { read_plain(plain); });
	// 0.89 to 1.02 measured: reading twice as dear misses.
	const double max_read_ratio = 1.5;
	std::printf("read back %lld numbers: %.2f million/s; from the plain tree: %.2f million/s; ratio %.2f (median, "
				"target <= %.1f)\n",
		numbers_read, numbers_read / reading.best_a() / 1e6, numbers_read / reading.best_b() / 1e6, reading.ratio(),
		max_read_ratio);
	gate.check(reading.ratio() <= max_read_ratio, "reading back against the plain tree");

	const bench::comparison recording = bench::alternate(
		reps,
		[] {
			replay r;
			record_all(r);
			sink = static_cast<long long>(r.command_count());
		},
		[] {
			config root;
			build_plain_all(root);
			sink = static_cast<long long>(root.child_count());
		});
	std::printf("record %d commands, %d draws each: %.2f ms; plain config calls: %.2f ms; ratio %.2f (median, target "
				"<= 1.5)\n",
		command_count, draws, recording.best_a() * 1e3, recording.best_b() * 1e3, recording.ratio());
	gate.check(recording.ratio() <= 1.5, "recording at most 1.5x plain config calls");

	{
		replay churned;
		record_all(churned);
		long long n = 0;
		const double t = bench::best_of(reps, [&] { n = read_back(churned); });
		std::printf("read back %lld numbers of a stream recorded among freed trees: %.2f million/s\n", n, n / t / 1e6);
	}

	// One undo of a move with a rename and a chat message after it, as a player
	// does it at the end of a long game, beside recording the three again.
	stream.seek_end();
	const int undos = 1000;
	bench::comparison undoing;
	for(int i = 0; i < undos; ++i) {
		undoing.b.push_back(bench::best_of(1, [&] {
			stream.add_movement(hex(i), hex(i + 1));
			stream.add_rename("Tamsin", hex(i + 1));
			stream.speak(config());
		}));
		undoing.a.push_back(bench::best_of(1, [&] { stream.undo(); }));
	}
	// 1.08 to 1.21 measured: an undo twice as dear misses.
	const double max_undo_ratio = 1.8;
	std::printf("undo at the end of %zu commands: %.4f ms (best); recording what it undoes: %.4f ms; ratio %.2f "
				"(median, target <= %.1f)\n",
		stream.command_count(), undoing.best_a() * 1e3, undoing.best_b() * 1e3, undoing.ratio(), max_undo_ratio);
	gate.check(undoing.ratio() <= max_undo_ratio, "undo against recording what it undoes");
	return gate.status();
}
