#include "ai/python_child.hpp"

#include "ai/python_ai.hpp"
#include "ai/python_scripts.hpp"
#include "ai/python_variables.hpp"
#include "base/filesystem.hpp"
#include "base/game_config.hpp"
#include "base/log.hpp"
#include "map/map.hpp"
#include "replay/checksum.hpp"
#include "replay/random.hpp"
#include "replay/replay.hpp"
#include "replay/replay_interpreter.hpp"
#include "rules/display_interface.hpp"
#include "rules/end_level_exception.hpp"
#include "scenario/game_events.hpp"
#include "serialization/parser.hpp"
#include "serialization/preprocessor.hpp"
#include "serialization/unicode.hpp"
#include "serialization/writer.hpp"
#include "sides/game_state.hpp"
#include "sides/gamestatus.hpp"
#include "sides/team.hpp"
#include "units/game_data.hpp"
#include "units/unit.hpp"
#include "units/unit_map.hpp"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <seccomp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string_view>
#include <vector>

extern char** environ;

#if defined(__SANITIZE_ADDRESS__)
#define KORVANE_CHILD_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define KORVANE_CHILD_UNDER_SANITIZER 1
#endif
#endif

#define ERR_AI ERR_LOG(lg::log_domain_ai)

namespace {

/** The helper's exit statuses when it would have run a script without its walls (before its [sealed] frame). */
constexpr int exit_no_limit = 3;
constexpr int exit_no_filter = 6;

/** The longest failure line the game logs. */
constexpr std::size_t failure_limit = 300;

/** The room a text's line that counts what was cut from it takes. */
constexpr std::size_t count_line_room = 48;

/** The first @a most bytes of @a text, and a line that counts the rest. */
std::string excerpt(const std::string& text, std::size_t most)
{
	if(text.size() <= most) {
		return text;
	}
	return text.substr(0, most) + "\n(" + std::to_string(text.size() - most) + " more bytes)\n";
}

/** @a text on one line of at most failure_limit bytes: control characters become blanks. */
std::string one_line(const std::string& text)
{
	std::string line = utils::printable(text);
	if(line.size() > failure_limit) {
		std::size_t cut = failure_limit;
		// Whole characters only.
		while(cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xc0) == 0x80) {
			--cut;
		}
		line.resize(cut);
	}
	return line;
}

/**
 * The environment of the helper: none, so that the script finds nothing of
 * the game's in its memory; a sanitized build passes on its sanitizers' options.
 */
std::vector<char*> helper_environment()
{
	std::vector<char*> env;
#ifdef KORVANE_CHILD_UNDER_SANITIZER
	for(char** e = environ; *e != nullptr; ++e) {
		const std::string_view entry(*e);
		const std::size_t eq = entry.find('=');
		const std::string_view suffix = "SAN_OPTIONS";
		if(eq != std::string_view::npos && eq >= suffix.size()
			&& entry.substr(eq - suffix.size(), suffix.size()) == suffix) {
			env.push_back(*e);
		}
	}
#endif
	env.push_back(nullptr);
	return env;
}

std::string to_text(const config& cfg)
{
	std::ostringstream out;
	write_kvl(out, cfg);
	return out.str();
}

/**
 * Holds SIGPIPE blocked in this thread for its lifetime: a write to a pipe
 * whose reader has gone fails with EPIPE, and the signal it raised is taken
 * when the scope ends, never delivered.
 */
class pipe_signal_held
{
public:
	pipe_signal_held()
	{
		sigemptyset(&pipe_);
		sigaddset(&pipe_, SIGPIPE);
		pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
	}
	~pipe_signal_held()
	{
		const timespec none{0, 0};
		while(sigtimedwait(&pipe_, nullptr, &none) == SIGPIPE) {
		}
		pthread_sigmask(SIG_SETMASK, &old_, nullptr);
	}
	pipe_signal_held(const pipe_signal_held&) = delete;
	pipe_signal_held& operator=(const pipe_signal_held&) = delete;

private:
	sigset_t pipe_;
	sigset_t old_;
};

/** Writes all of @a bytes to @a fd; false when the reader has gone. SIGPIPE stays blocked meanwhile. */
bool write_all(int fd, const std::string& bytes)
{
	const pipe_signal_held held;
	std::size_t done = 0;
	bool ok = true;
	while(done < bytes.size()) {
		const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
		if(n < 0 && errno == EINTR) {
			continue;
		}
		if(n <= 0) {
			ok = false;
			break;
		}
		done += static_cast<std::size_t>(n);
	}
	return ok;
}

using steady = std::chrono::steady_clock;

/** @a seconds from now. */
steady::time_point deadline_in(double seconds)
{
	return steady::now() + std::chrono::duration_cast<steady::duration>(std::chrono::duration<double>(seconds));
}

/**
 * Waits for child @a pid to end until @a deadline, kills it then; reaps it
 * either way into @a status. True when it had to be killed.
 */
bool reap_by(pid_t pid, steady::time_point deadline, int& status)
{
	for(;;) {
		const pid_t done = ::waitpid(pid, &status, WNOHANG);
		if(done == pid) {
			return false;
		}
		if(done < 0 && errno != EINTR) {
			// Not ours to wait for: nothing is known of how it ended.
			status = -1;
			return false;
		}
		if(steady::now() >= deadline) {
			::kill(pid, SIGKILL);
			while(::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
			}
			return true;
		}
		::usleep(1000);
	}
}

std::string helper_program()
{
	const std::string& set = python_child_config().program;
	if(!set.empty()) {
		return set;
	}
	char self[4096];
	const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
	if(n <= 0) {
		return "korvane_python_player";
	}
	std::string path(self, static_cast<std::size_t>(n));
	return path.substr(0, path.rfind('/') + 1) + "korvane_python_player";
}

/** What became of a child: its frames and why it stopped, empty when it exited cleanly. */
struct child_run
{
	python_child_reply reply;
	std::string stopped;
};

child_run run_child(const std::string& request)
{
	const python_child_settings& settings = python_child_config();
	child_run out;
	std::string bytes;
	std::size_t at = 0;
	int to_child[2], from_child[2];
	if(::pipe2(to_child, O_CLOEXEC) != 0) {
		out.stopped = std::string("no pipe: ") + std::strerror(errno);
		return out;
	}
	if(::pipe2(from_child, O_CLOEXEC) != 0) {
		out.stopped = std::string("no pipe: ") + std::strerror(errno);
		::close(to_child[0]);
		::close(to_child[1]);
		return out;
	}
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
	posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
	// Standard descriptors only: nothing else of the game reaches the script.
	posix_spawn_file_actions_addclosefrom_np(&actions, 3);
	const std::string program = helper_program();
	char arg0[] = "korvane_python_player";
	char* argv[] = {arg0, nullptr};
	pid_t pid = -1;
	std::vector<char*> env = helper_environment();
	const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, env.data());
	posix_spawn_file_actions_destroy(&actions);
	::close(to_child[0]);
	::close(from_child[1]);
	if(spawned != 0) {
		::close(to_child[1]);
		::close(from_child[0]);
		out.stopped = "cannot start " + program + ": " + std::strerror(spawned);
		return out;
	}

	// Whatever the child does with its pipes, no signal of theirs reaches the game.
	const pipe_signal_held held;
	write_all(to_child[1], request);
	// The child draws its fresh numbers from the game's generator, one request each, so that
	// a game's fresh numbers are one sequence whether a script plays here or in a child. It
	// reads each answer before it asks again: an answer that does not fit in the pipe is a
	// child asking without reading (a script writing requests), never a wait of ours.
	::fcntl(to_child[1], F_SETFL, ::fcntl(to_child[1], F_GETFL) | O_NONBLOCK);
	const auto fresh = [&to_child, &out](int& value) {
		value = fresh_random();
		const std::string answer = std::to_string(value) + "\n";
		ssize_t n;
		do {
			n = ::write(to_child[1], answer.data(), answer.size());
		} while(n < 0 && errno == EINTR);
		if(n < 0 && errno == EPIPE) {
			out.stopped = "it closed its request pipe";
		}
		return n == static_cast<ssize_t>(answer.size());
	};
	std::size_t total = 0;
	const steady::time_point deadline = deadline_in(settings.wall_seconds);
	bool killed = false;
	bool closed = false;
	char buf[65536];
	for(;;) {
		const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady::now()).count();
		if(left <= 0) {
			out.stopped = "it stopped answering";
			killed = true;
			break;
		}
		pollfd p{from_child[0], POLLIN, 0};
		const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
		if(ready < 0 && errno == EINTR) {
			continue;
		}
		if(ready <= 0) {
			continue;
		}
		const ssize_t n = ::read(from_child[0], buf, sizeof buf);
		if(n < 0 && errno == EINTR) {
			continue;
		}
		if(n <= 0) {
			closed = true;
			break;
		}
		bytes.append(buf, static_cast<std::size_t>(n));
		total += static_cast<std::size_t>(n);
		if(total > settings.reply_limit) {
			out.stopped = "it sent too much";
			killed = true;
			break;
		}
		if(!read_python_child_frames(bytes, at, out.reply, fresh)) {
			killed = true;
			break;
		}
		// What has been read is done with.
		bytes.erase(0, at);
		at = 0;
	}
	if(!out.reply.done && out.reply.malformed.empty() && out.stopped.empty()) {
		out.reply.malformed = bytes.empty() ? "its reply ended before the end of the turn"
											: "it sent something that is not a command list";
	}
	::close(to_child[1]);
	::close(from_child[0]);
	if(killed) {
		::kill(pid, SIGKILL);
	}
	int status = 0;
	// A reply closed early is no end of the child: it has until the turn's bound to end.
	if(reap_by(pid, deadline, status) && !killed) {
		out.stopped = closed && !out.reply.done ? "it closed its reply pipe and did not end" : "it stopped answering";
		killed = true;
	}
	// Only before its [sealed] frame is an exit status the helper's own word: after it, the script may
	// have ended the process with any status.
	const bool sealed = out.reply.sealed;
	if(!killed) {
		if(WIFSIGNALED(status)) {
			const int sig = WTERMSIG(status);
			// The CPU limit's soft bound sends SIGXCPU, its hard one SIGKILL.
			out.stopped = sig == SIGXCPU || sig == SIGKILL ? "it ran out of CPU time"
														   : "it died of signal " + std::to_string(sig);
		} else if(WIFEXITED(status) && WEXITSTATUS(status) == exit_no_limit && !sealed) {
			out.stopped = "the system refused its limits, so the script did not run";
		} else if(WIFEXITED(status) && WEXITSTATUS(status) == exit_no_filter && !sealed) {
			out.stopped = "the system refused its system call filter, so the script did not run";
		} else if(WIFEXITED(status) && WEXITSTATUS(status) != 0) {
			out.stopped = std::string(sealed ? "the script exited" : "it exited") + " with status "
						  + std::to_string(WEXITSTATUS(status));
		}
	}
	return out;
}

/**
 * Why the frame of @a command holds what the scripted module's functions
 * cannot make, or empty: outcomes are the game's to work out, so it carries
 * no results and no verification of its own, and its numbers, held in
 * @a numbers, are the ones the game handed out for it.
 */
std::string not_the_modules(const config& command, const python_child_command* awaited)
{
	if(command.child("verify") != nullptr) {
		return "it carries a [verify] of its own";
	}
	const config::child_list& numbers = command.get_children("random");
	for(const config* number : numbers) {
		if(number->child_count() != 0) {
			return "it carries results of its own";
		}
	}
	if(awaited == nullptr) {
		return numbers.empty() ? std::string() : "it carries a random number the game did not hand out";
	}
	config plain = command;
	plain.clear_children("random");
	if(plain != awaited->command) {
		return "it is not the command it was handed numbers for";
	}
	bool same = numbers.size() == awaited->numbers.size();
	for(std::size_t i = 0; same && i < numbers.size(); ++i) {
		same = (*numbers[i])["value"].str() == std::to_string(awaited->numbers[i]);
	}
	return same ? std::string() : "it carries a random number the game did not hand out";
}

/** The elements and attributes of @a cfg below it. */
std::size_t elements_of(const config& cfg)
{
	std::size_t n = 0;
	for(auto it = cfg.ordered_begin(); it != cfg.ordered_end(); ++it) {
		n += 1 + it->cfg.values().size() + elements_of(it->cfg);
	}
	return n;
}

/**
 * The side's commands, replayed one by one, each with the advancement choices
 * that follow it, and checked as a peer's turn acting for the side alone
 * (what is not the side's is left out, one log line for the turn); the ones
 * carried out are recorded. Each draws the numbers handed out for it first,
 * then the game's own; one that leaves some of its numbers undrawn ends the
 * turn after it, as does a command that fails.
 */
void replay_commands(const ai_interface::info& info, const std::vector<python_child_command>& commands,
	std::string& refused)
{
	const received_refusals_log refusals("a scripted player's turn");
	// The turn's one line says why a command failed.
	const replay::errors_logged_by_caller logged_here;
	const fresh_random_function game_draws = current_fresh_random();
	for(std::size_t i = 0; i < commands.size();) {
		const std::size_t first = i;
		config one;
		one.add_child("command", commands[i].command);
		for(++i; i < commands.size() && commands[i].command.child("choose") != nullptr; ++i) {
			one.add_child("command", commands[i].command);
		}
		replay stream(one);
		// The stream's own nodes, each with how many of its numbers it drew.
		const config::child_list nodes = stream.command_list();
		std::vector<std::size_t> drawn(nodes.size(), 0);
		const fresh_random_scope handed([&] {
			for(std::size_t k = 0; k < nodes.size(); ++k) {
				const std::vector<int>& numbers = commands[first + k].numbers;
				if(stream.command() == nodes[k] && drawn[k] < numbers.size()) {
					return numbers[drawn[k]++];
				}
			}
			return game_draws ? game_draws() : std::rand();
		});
		const auto record = [&stream] { recorder.append_commands(stream.get_commands(), replay::append_plain); };
		try {
			do_replay(info.disp, info.map, info.gameinfo, info.units, info.teams, info.team_num, info.state,
				info.game_state, &stream, false, info.team_num);
		} catch(const replay::error& e) {
			refused += (refused.empty() ? "" : "; ") + std::string("a command was refused: ") + one_line(e.message);
			return;
		} catch(const end_level_exception&) {
			record();
			throw;
		}
		record();
		for(std::size_t k = 0; k < nodes.size(); ++k) {
			if(drawn[k] < commands[first + k].numbers.size()) {
				refused += (refused.empty() ? "" : "; ")
						   + std::string("a command did not draw all the numbers handed out for it");
				return;
			}
		}
	}
}

} // namespace

python_child_settings& python_child_config()
{
	static python_child_settings settings;
	return settings;
}

std::string python_child_frame(const config& cfg)
{
	const std::string text = to_text(cfg);
	return std::to_string(text.size()) + "\n" + text;
}

namespace {

/** Whether the frame text at @a at of @a bytes begins with the tag @a tag; false while it has not all come. */
bool frame_of(const std::string& bytes, std::size_t at, std::string_view tag)
{
	return bytes.compare(at, tag.size(), tag) == 0;
}

/** The deepest a command's frame nests: [fresh], [command], [attack], [source]. */
constexpr unsigned command_frame_depth = 5;

/** Why a turn's commands are refused past the settings' record bounds. */
std::string past_record_bounds()
{
	const python_child_settings& settings = python_child_config();
	return "it sent commands of more than " + std::to_string(settings.record_bytes) + " bytes or "
		   + std::to_string(settings.record_elements) + " elements";
}

/** The bytes a turn may still record. */
std::size_t record_bytes_left(const python_child_reply& reply)
{
	const std::size_t most = python_child_config().record_bytes;
	return most - std::min(most, reply.recorded_bytes);
}

/**
 * Reads the frame @a text into @a frame, building at most @a elements
 * elements and attributes @a depth deep (0: the reader's own bound); false
 * with reply.malformed set when it is no KVL, or to @a past_them when it goes past them.
 */
bool read_frame(config& frame, std::string_view text, std::size_t elements, unsigned depth, python_child_reply& reply,
	const std::string& past_them)
{
	kvl_read_limits limits;
	limits.max_depth = depth;
	// Every element or attribute costs at least this much to read.
	limits.max_cost = std::max<std::size_t>(elements, 1) * kvl_read_limits::attribute_cost;
	try {
		read_kvl_string(frame, text, limits);
	} catch(const config::error& e) {
		const bool past = e.message.find("Too many") != std::string::npos;
		reply.malformed = past ? past_them : "it sent a frame that is not KVL";
		return false;
	}
	return true;
}

/**
 * Takes the command frame or request of @a text into @a reply: refused past
 * the turn's bounds before it is read, and checked as what the module makes.
 * False with reply.malformed set when the turn must end.
 */
bool take_command(std::string_view text, python_child_reply& reply, const std::function<bool(int&)>& fresh)
{
	const python_child_settings& settings = python_child_config();
	const std::size_t elements_room =
		settings.record_elements - std::min(settings.record_elements, reply.recorded_elements);
	config frame;
	if(!read_frame(frame, text, elements_room, command_frame_depth, reply, past_record_bounds())) {
		return false;
	}
	const std::size_t elements = elements_of(frame);
	if(frame.child_count() != 1 || !frame.values().empty() || elements > elements_room) {
		reply.malformed = elements > elements_room ? past_record_bounds() : "it sent a frame that is no command";
		return false;
	}
	const auto charge = [&reply, &text, elements] {
		reply.recorded_bytes += text.size();
		reply.recorded_elements += elements;
	};
	if(const config* request = frame.child("fresh")) {
		const config* command = request->child("command");
		if(!fresh || request->child_count() != 1 || command == nullptr || !request->values().empty()) {
			reply.malformed = "it sent a frame that is no command";
			return false;
		}
		std::string odd = not_a_scripted_players(*command);
		if(odd.empty() && (command->child("random") != nullptr || command->child("verify") != nullptr)) {
			odd = "a command holding numbers or their check";
		}
		if(!odd.empty()) {
			reply.malformed = "it asked for numbers for " + odd;
			return false;
		}
		if(reply.awaiting && reply.commands.back().command != *command) {
			reply.malformed = "it asked for numbers for a command before it sent the one it was handed numbers for";
			return false;
		}
		if(!reply.awaiting) {
			// The game is committed to the command from its first number on.
			charge();
			reply.commands.push_back({*command, {}});
			reply.awaiting = true;
		}
		int value = 0;
		if(!fresh(value)) {
			reply.malformed = "it asked for numbers it did not read";
			return false;
		}
		reply.commands.back().numbers.push_back(value);
		// As it is recorded: a [random] with its value.
		reply.recorded_elements += 2;
		reply.recorded_bytes += 42;
		return true;
	}
	const config* command = frame.child("command");
	if(command == nullptr) {
		reply.malformed = "it sent a frame that is no command";
		return false;
	}
	if(++reply.command_frames > settings.command_limit) {
		reply.malformed = "it sent more than " + std::to_string(settings.command_limit) + " commands";
		return false;
	}
	const std::string odd = not_the_modules(*command, reply.awaiting ? &reply.commands.back() : nullptr);
	if(!odd.empty()) {
		reply.malformed = "a command was refused: " + odd;
		return false;
	}
	if(reply.awaiting) {
		// The command that was handed numbers, as the game holds it already.
		reply.awaiting = false;
	} else if(command->child_count() != 0) {
		// An empty command does nothing: it is not recorded.
		charge();
		reply.commands.push_back({*command, {}});
	}
	return true;
}

} // namespace

bool read_python_child_frames(const std::string& bytes, std::size_t& at, python_child_reply& reply,
	const std::function<bool(int&)>& fresh)
{
	while(at < bytes.size() && !reply.done) {
		const std::size_t eol = bytes.find('\n', at);
		if(eol == std::string::npos) {
			if(bytes.size() - at <= 9) {
				return true;
			}
			reply.malformed = "it sent something that is not a command list";
			return false;
		}
		std::size_t length = 0;
		bool number = eol > at && eol - at <= 9;
		for(std::size_t i = at; number && i < eol; ++i) {
			number = bytes[i] >= '0' && bytes[i] <= '9';
			length = length * 10 + static_cast<std::size_t>(bytes[i] - '0');
		}
		if(!number) {
			reply.malformed = "it sent something that is not a command list";
			return false;
		}
		const std::size_t body = eol + 1;
		// A command is judged by its length before it is read in full: one past the bounds is never held.
		const bool command = frame_of(bytes, body, "[command]\n") || (fresh && frame_of(bytes, body, "[fresh]\n"));
		if(command && length > record_bytes_left(reply)) {
			reply.malformed = past_record_bounds();
			return false;
		}
		if(bytes.size() - body < length) {
			return true;
		}
		const std::string_view text = std::string_view(bytes).substr(body, length);
		at = body + length;
		if(command) {
			if(!take_command(text, reply, fresh)) {
				return false;
			}
			continue;
		}
		// The helper's other frames hold at most its variables, each an attribute: as many as the
		// shortest fit in their bound. Their texts are cut once read.
		constexpr std::size_t frame_elements = python_memory_max_bytes / 4;
		config frame;
		if(!read_frame(frame, text, frame_elements, 0, reply,
			   "it sent a frame of more than " + std::to_string(frame_elements) + " elements")) {
			return false;
		}
		if(frame.child_count() != 1 || !frame.values().empty()) {
			reply.malformed = "it sent a frame that is no command";
			return false;
		}
		if(frame.child("sealed") != nullptr) {
			// The helper's word, once, before anything of the script.
			if(reply.sealed || !reply.commands.empty() || reply.has_memory) {
				reply.malformed = "it sent a frame that is no command";
				return false;
			}
			reply.sealed = true;
		} else if(frame.child("command") != nullptr || frame.child("fresh") != nullptr) {
			// Not at the head of its text: no frame of ours.
			reply.malformed = "it sent a frame that is no command";
			return false;
		} else if(const config* memory = frame.child("ai_memory")) {
			reply.has_memory = true;
			reply.memory = *memory;
		} else if(const config* done = frame.child("done")) {
			// The helper's texts end with its own count of what it cut: room is left for it.
			const std::size_t most = python_child_config().text_limit + count_line_room;
			reply.done = true;
			reply.error_text = excerpt((*done)["error"].str(), most);
			reply.output = excerpt((*done)["output"].str(), most);
			reply.quit = (*done)["quit"].str() == "yes";
			reply.failure = one_line((*done)["failure"].str());
		} else {
			reply.malformed = "it sent a frame that is no command";
			return false;
		}
	}
	return true;
}

python_child_reply read_python_child_frames(const std::string& bytes)
{
	python_child_reply reply;
	std::size_t at = 0;
	if(read_python_child_frames(bytes, at, reply, nullptr) && !reply.done) {
		reply.malformed = at < bytes.size() ? "it sent something that is not a command list"
											: "its reply ended before the end of the turn";
	}
	return reply;
}

config python_child_request(const ai_interface::info& info, const std::string& script)
{
	config request;
	request["side"] = std::to_string(info.team_num);
	request["script"] = script;
	request["data_dir"] = game_config::data_dir;
	const python_child_settings& settings = python_child_config();
	request["cpu_seconds"] = std::to_string(settings.cpu_seconds);
	request["address_space_bytes"] = std::to_string(settings.address_space_bytes);
	request["stack_bytes"] = std::to_string(settings.stack_bytes);
	request["text_limit"] = std::to_string(settings.text_limit);
	config& snap = request.add_child("snapshot");
	snap["map_data"] = info.map.write();
	snap["turns"] = std::to_string(info.state.number_of_turns());
	snap["random_seed"] = std::to_string(info.game_state.get_random_seed());
	snap["random_calls"] = std::to_string(info.game_state.get_random_calls());
	info.state.write(snap);
	for(const team& t : info.teams) {
		t.write(snap.add_child("side"));
	}
	for(auto it = info.units.begin(); it != info.units.end(); ++it) {
		config& u = snap.add_child("unit");
		it->second.write(u);
		it->first.write(u);
	}
	snap.add_child("variables", info.game_state.get_variables());
	game_events::write_events(snap);
	return request;
}

void play_python_turn_in_child(const ai_interface::info& info, const std::string& script)
{
	const child_run run = run_child(python_child_frame(python_child_request(info, script)));
	const python_child_reply& reply = run.reply;
	team& own = info.teams[static_cast<std::size_t>(info.team_num - 1)];
	// All the helper wrote since it was sealed may be the script's: it is logged marked as the script's.
	std::istringstream lines(reply.error_text + reply.output);
	for(std::string line; std::getline(lines, line);) {
		std::cerr << "script: " << utils::printable(line) << "\n";
	}
	std::cerr << std::flush;
	{
		// Python's error stream of this turn, as an in-process script leaves it.
		std::ofstream stream("pyerr.txt", std::ios::binary | std::ios::trunc);
		stream << reply.output;
	}
	std::string why = !run.stopped.empty()       ? run.stopped
					  : !reply.malformed.empty() ? reply.malformed
					  : !reply.failure.empty()   ? "the script failed: " + reply.failure
												 : "";
	if(reply.has_memory) {
		if(!python_memory_well_formed(reply.memory)) {
			why += (why.empty() ? "" : "; ")
				   + std::string("its variables are not as set_variable writes them and were not stored");
		} else if(python_memory_fits(reply.memory)) {
			own.set_ai_memory(reply.memory);
		} else {
			why += (why.empty() ? "" : "; ") + std::string("its variables are longer than ")
				   + std::to_string(python_memory_max_bytes) + " bytes and were not stored";
		}
	}
	if(reply.awaiting) {
		// It is played all the same: the script saw its numbers.
		why += (why.empty() ? "" : "; ") + std::string("it did not send the command it was handed numbers for");
	}
	replay_commands(info, reply.commands, why);
	if(!why.empty()) {
		ERR_AI << "the scripted player of side " << info.team_num << " (" << script << ") ended its turn: " << why
			   << "\n";
		return;
	}
	if(reply.quit) {
		throw end_level_exception(level_result::quit, true, -1, false);
	}
}

namespace {

void set_limit(int resource, rlim_t soft, rlim_t hard)
{
	const rlimit r{soft, hard};
	if(::setrlimit(resource, &r) != 0) {
		// A limit that cannot be set is a limit missing: play no script without it.
		std::_Exit(exit_no_limit);
	}
}

/** The address space mapped now, in bytes. */
rlim_t mapped_now()
{
	std::ifstream statm("/proc/self/statm");
	unsigned long long pages = 0;
	statm >> pages;
	return static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

/**
 * The system calls a running script may make: reading and writing the two
 * pipes it has, memory without execution, futexes, clocks, signals to itself
 * and its end. Anything else (a file opened, named, made, changed or even
 * looked at, a process started or signalled, a socket, a seek) fails with
 * EPERM. The two pipes may be looked at: fstat() is newfstatat with an
 * empty path on this C library, allowed on descriptors 0 and 1 alone. Null
 * when the filter cannot be made.
 */
scmp_filter_ctx script_filter()
{
	scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ERRNO(EPERM));
	if(ctx == nullptr) {
		return nullptr;
	}
	const int plain[] = {
		SCMP_SYS(read),
		SCMP_SYS(write),
		SCMP_SYS(readv),
		SCMP_SYS(writev),
		SCMP_SYS(close),
		SCMP_SYS(brk),
		SCMP_SYS(munmap),
		SCMP_SYS(mremap),
		SCMP_SYS(futex),
		SCMP_SYS(sched_yield),
		SCMP_SYS(clock_gettime),
		SCMP_SYS(clock_getres),
		SCMP_SYS(gettimeofday),
		SCMP_SYS(time),
		SCMP_SYS(getpid),
		SCMP_SYS(gettid),
		SCMP_SYS(rt_sigaction),
		SCMP_SYS(rt_sigprocmask),
		SCMP_SYS(rt_sigreturn),
		SCMP_SYS(rt_sigtimedwait),
		SCMP_SYS(rt_sigpending),
		SCMP_SYS(sigaltstack),
		SCMP_SYS(exit),
		SCMP_SYS(exit_group),
#ifdef KORVANE_CHILD_UNDER_SANITIZER
		// The sanitizers test whether memory is readable by writing it into a pipe of their own.
		SCMP_SYS(pipe),
		SCMP_SYS(pipe2),
#endif
	};
	bool ok = true;
	for(const int call : plain) {
		ok = ok && seccomp_rule_add(ctx, SCMP_ACT_ALLOW, call, 0) == 0;
	}
	// Memory may be mapped and protected, never made executable.
	for(const int call : {SCMP_SYS(mmap), SCMP_SYS(mprotect)}) {
		ok = ok && seccomp_rule_add(ctx, SCMP_ACT_ALLOW, call, 1, SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)) == 0;
	}
	// The advice the allocators give about memory they hold; the rest (some of them the kernel's
	// memory-failure hooks for a privileged process) fails.
	const int advice[] = {
		MADV_NORMAL,
		MADV_RANDOM,
		MADV_SEQUENTIAL,
		MADV_WILLNEED,
		MADV_DONTNEED,
		MADV_FREE,
#ifdef KORVANE_CHILD_UNDER_SANITIZER
		// The sanitizers' shadow memory.
		MADV_DONTDUMP,
		MADV_DODUMP,
		MADV_NOHUGEPAGE,
		MADV_HUGEPAGE,
#endif
	};
	for(const int value : advice) {
		ok = ok
			 && seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(madvise), 1,
					SCMP_A2(SCMP_CMP_EQ, static_cast<scmp_datum_t>(value)))
					== 0;
	}
	// The helper's own descriptors may be looked at, nothing named.
	for(const scmp_datum_t fd : {0, 1}) {
		ok = ok && seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(fstat), 1, SCMP_A0(SCMP_CMP_EQ, fd)) == 0;
		ok = ok
			 && seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(newfstatat), 2, SCMP_A0(SCMP_CMP_EQ, fd),
					SCMP_A3(SCMP_CMP_EQ, static_cast<scmp_datum_t>(AT_EMPTY_PATH)))
					== 0;
	}
	// Signals only to this process: its main thread's id is its own.
	const auto self = static_cast<scmp_datum_t>(::getpid());
	for(const int call : {SCMP_SYS(kill), SCMP_SYS(tgkill), SCMP_SYS(tkill)}) {
		ok = ok && seccomp_rule_add(ctx, SCMP_ACT_ALLOW, call, 1, SCMP_A0(SCMP_CMP_EQ, self)) == 0;
	}
	if(!ok) {
		seccomp_release(ctx);
		return nullptr;
	}
	return ctx;
}

void put(const std::string& bytes)
{
	if(!write_all(1, bytes)) {
		std::_Exit(4);
	}
}

/**
 * The system's limits, set once the game is loaded, before the script is read
 * or checked: its time, its memory, its stack, no file written, no process.
 * Returns the system call filter, made before the limits bound the memory.
 */
scmp_filter_ctx set_limits(const config& request)
{
	const scmp_filter_ctx filter = script_filter();
	const rlim_t cpu = std::strtoull(request["cpu_seconds"].c_str(), nullptr, 10);
	const rlim_t more = std::strtoull(request["address_space_bytes"].c_str(), nullptr, 10);
	const rlim_t stack = std::strtoull(request["stack_bytes"].c_str(), nullptr, 10);
	rusage used{};
	::getrusage(RUSAGE_SELF, &used);
	const rlim_t spent = static_cast<rlim_t>(used.ru_utime.tv_sec + used.ru_stime.tv_sec);
	set_limit(RLIMIT_CPU, spent + cpu, spent + cpu + 1);
	set_limit(RLIMIT_AS, mapped_now() + more, mapped_now() + more);
	set_limit(RLIMIT_STACK, stack, stack);
	// A write past the bound fails rather than ending the process.
	::signal(SIGXFSZ, SIG_IGN);
	set_limit(RLIMIT_FSIZE, 0, 0);
	set_limit(RLIMIT_NPROC, 0, 0);
	set_limit(RLIMIT_CORE, 0, 0);
	return filter;
}

/**
 * Gives up every capability, for good: a helper of a game run as root is no
 * root to the script. A system that will not let them go plays no script.
 */
void drop_capabilities()
{
	// Past the last capability the system knows, or without the right to drop them, nothing is left to drop.
	for(int cap = 0; cap < 64; ++cap) {
		::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
	}
	::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
	__user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
	__user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3]{};
	if(::syscall(SYS_capset, &header, none) != 0) {
		std::_Exit(exit_no_limit);
	}
}

/**
 * The last thing before the script runs, once it is read and checked: every
 * descriptor but the request and reply pipes closed, none to be made, every
 * capability dropped, the system call filter loaded and the [sealed] frame
 * sent, after which all the helper sends may be the script's.
 */
void seal(scmp_filter_ctx filter)
{
	::close_range(2, ~0U, 0);
	drop_capabilities();
#ifdef KORVANE_CHILD_UNDER_SANITIZER
	// The sanitizers test whether memory is readable through a pipe of their own.
	set_limit(RLIMIT_NOFILE, 64, 64);
#else
	set_limit(RLIMIT_NOFILE, 0, 0);
#endif
	// A system that refuses the filter plays no script: the game says why.
	if(filter == nullptr || seccomp_load(filter) != 0) {
		std::_Exit(exit_no_filter);
	}
	seccomp_release(filter);
	config sealed;
	sealed.add_child("sealed");
	put(python_child_frame(sealed));
}

} // namespace

int python_child_main()
{
	// The request is one frame; the pipe stays open for the fresh numbers.
	std::string input;
	std::size_t length = 0;
	for(char c = 0; ::read(0, &c, 1) == 1 && c != '\n';) {
		if(c < '0' || c > '9' || length > 100000000) {
			return 2;
		}
		length = length * 10 + static_cast<std::size_t>(c - '0');
	}
	input.resize(length);
	for(std::size_t got = 0; got < length;) {
		const ssize_t n = ::read(0, &input[got], length - got);
		if(n < 0 && errno == EINTR) {
			continue;
		}
		if(n <= 0) {
			return 2;
		}
		got += static_cast<std::size_t>(n);
	}
	config request;
	try {
		read_kvl_string(request, input);
	} catch(const std::exception& e) {
		std::cerr << "korvane_python_player: the request is not KVL: " << e.what() << "\n";
		return 2;
	}
	const config* snap_ptr = request.child("snapshot");
	const int side = std::atoi(request["side"].c_str());
	if(snap_ptr == nullptr || side < 1) {
		std::cerr << "korvane_python_player: the request holds no game\n";
		return 2;
	}
	config& snap = *request.child("snapshot");
	game_config::data_dir = request["data_dir"].str();

	config game_cfg;
	{
		std::unique_ptr<std::istream> in(preprocess_file("data/"));
		read_kvl(game_cfg, *in);
	}
	game_data data;
	if(const config* units_cfg = game_cfg.child("units")) {
		data.set_config(*units_cfg);
	}
	game_state state;
	state.seed_random(std::atoi(snap["random_seed"].c_str()),
		static_cast<std::uint32_t>(std::strtoul(snap["random_calls"].c_str(), nullptr, 10)));
	if(const config* vars = snap.child("variables")) {
		state.set_variables(*vars);
	}
	gamemap map(game_cfg, snap["map_data"].str());
	std::vector<team> teams;
	for(const config* s : snap.get_children("side")) {
		teams.emplace_back(*s, std::atoi((*s)["gold"].c_str()));
	}
	if(static_cast<std::size_t>(side) > teams.size()) {
		std::cerr << "korvane_python_player: no side " << side << "\n";
		return 2;
	}
	side_list_scope sides(teams);
	gamestatus status(snap, std::atoi(snap["turns"].c_str()), &state);
	status.teams = &teams;
	unit_map units;
	for(const config* u : snap.get_children("unit")) {
		config c = *u;
		// Traits and gender were drawn when the unit was made.
		c["random_traits"] = "no";
		c["random_gender"] = "no";
		unit made(&data, &units, &map, &status, &teams, c);
		units.insert(std::make_unique<unit_pair>(map_location::from_config(*u), made));
	}
	unit_checksum_scope checksums(units);
	display_interface screen;
	// What the helper recorded and has not sent yet begins here; a flush sends it.
	std::size_t sent = 0;
	const auto unsent = [&sent](std::size_t end) {
		const config::child_list& done = recorder.get_commands().get_children("command");
		std::string bytes;
		for(; sent < end; ++sent) {
			config frame;
			config& command = frame.add_child("command", *done[sent]);
			// The game works out every outcome itself: a command goes with its numbers alone.
			for(config* number : command.get_children("random")) {
				number->clear_children("results");
			}
			bytes += python_child_frame(frame);
		}
		return bytes;
	};
	// Fresh numbers come from the game, one request each, for the command being played, which the
	// game takes from then on: what was recorded before it goes first.
	const fresh_random_scope fresh([&unsent] {
		config ask;
		config& named = ask.add_child("fresh").add_child("command");
		const config* playing = recorder.command();
		const config::child_list& done = recorder.get_commands().get_children("command");
		std::size_t index = done.size();
		while(playing != nullptr && index > 0 && done[index - 1] != playing) {
			--index;
		}
		if(playing != nullptr && index > 0) {
			named = *playing;
			named.clear_children("random");
			--index;
		}
		put(unsent(index) + python_child_frame(ask));
		std::string line;
		char c = 0;
		while(line.size() < 12 && ::read(0, &c, 1) == 1 && c != '\n') {
			line += c;
		}
		if(c != '\n' || line.empty()) {
			std::_Exit(5);
		}
		return static_cast<int>(std::strtol(line.c_str(), nullptr, 10));
	});
	recorder.reset();
	random_source_scope random(&recorder);
	game_events::manager events(snap, &screen, &map, &units, &teams, &state, &status, &data);
	team& own = teams[static_cast<std::size_t>(side - 1)];
	own.set_time_of_day(static_cast<int>(status.turn()), status.get_time_of_day().id);

	const auto flush = [&] {
		std::string bytes = unsent(recorder.get_commands().get_children("command").size());
		config memory;
		memory.add_child("ai_memory", own.ai_memory());
		bytes += python_child_frame(memory);
		put(bytes);
	};

	ai_interface::info info(&screen, map, data, units, teams, side, status, nullptr, state);
	std::ostringstream errors;
	std::streambuf* const old_cerr = std::cerr.rdbuf(errors.rdbuf());
	bool quit = false;
	std::string failure;
	std::string output;
	{
		python_ai ai(info);
		scmp_filter_ctx filter = nullptr;
		python_ai::after_action = flush;
		python_ai::limit = [&request, &filter] { filter = set_limits(request); };
		python_ai::seal = [&filter] { seal(filter); };
		python_ai::kept_output_bytes = std::strtoull(request["text_limit"].c_str(), nullptr, 10);
		if(python_ai::kept_output_bytes == 0) {
			python_ai::kept_output_bytes = python_child_settings().text_limit;
		}
		try {
			failure = ai.run_script(request["script"].str());
		} catch(const end_level_exception& e) {
			quit = e.result == level_result::quit;
		}
		python_ai::after_action = nullptr;
		python_ai::limit = nullptr;
		python_ai::seal = nullptr;
		output = ai.kept_output;
		flush();
	}
	std::cerr.rdbuf(old_cerr);
	config done;
	config& d = done.add_child("done");
	d["error"] = excerpt(errors.str(), python_ai::kept_output_bytes);
	d["output"] = output;
	d["quit"] = quit ? "yes" : "no";
	d["failure"] = failure;

	put(python_child_frame(done));
	// Python and the game stay as they are: the process ends here.
	std::_Exit(0);
}

void python_documentation_main()
{
	const int status = python_ai::invoke("documentation.py") ? 0 : 1;
	std::cout.flush();
	std::fflush(nullptr);
	// As after a turn: Python stays as it is, the process ends here.
	std::_Exit(status);
}

int print_python_documentation()
{
	const python_child_settings& settings = python_child_config();
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	// Standard output and error are the game's own; nothing is read.
	posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
	posix_spawn_file_actions_addclosefrom_np(&actions, 3);
	const std::string program = helper_program();
	char arg0[] = "korvane_python_player";
	char arg1[] = "--python-api";
	char* argv[] = {arg0, arg1, nullptr};
	pid_t pid = -1;
	std::cout.flush();
	const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
	posix_spawn_file_actions_destroy(&actions);
	if(spawned != 0) {
		std::cerr << "cannot start " << program << ": " << std::strerror(spawned) << "\n";
		return 1;
	}
	int status = 0;
	if(reap_by(pid, deadline_in(settings.wall_seconds), status)) {
		std::cerr << program << " did not end in time\n";
		return 1;
	}
	if(!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
		// The first pass knows no data directory: the script is found from the working directory.
		std::cerr << "could not print the Python API: data/tools/korvane/documentation.py of the working "
					 "directory did not run\n";
		return 1;
	}
	return 0;
}
