/*
 * Interprets a typed chat line: plain text is sent as chat, while a line starting with a slash is
 * split into a command word and up to two arguments and dispatched. Commands either send a config
 * over the network, change the friends and ignore lists, or set the severity of a log domain.
 * Feedback goes back to the user as private chat messages. The number of arguments takes part in
 * the dispatch, so an incomplete command can fall through to the general help text.
 */
#include "commands/chat_handler.hpp"

#define GETTEXT_DOMAIN "korvane"

#include "base/config.hpp"
#include "base/gettext.hpp"
#include "base/log.hpp"
#include "preferences/general.hpp"
#include "serialization/interpolate.hpp"
#include "sides/network_hooks.hpp"

#include <array>

namespace events {

namespace {

// A word added here also needs a branch in send_command, which drops words it doesn't know without
// sending or answering anything.
constexpr std::array<const char*, 6> server_commands = {"query", "ban", "kick", "mute", "muteall", "ping"};

bool is_server_command(const std::string& word)
{
	for(const char* c : server_commands) {
		if(word == c) {
			return true;
		}
	}
	return false;
}

/** The typed line cut into its command word and up to two arguments. */
struct chat_line_parts
{
	std::string command;
	std::string arg1;
	std::string arg2;
	int argc = 0;
};

// Expects a line that starts with a slash. "/msg bob hi there " gives the command "msg", arg1
// "bob" and arg2 "hi there": the second argument takes the whole rest of the line, inner spaces
// included, and loses trailing ones.
chat_line_parts split_command_line(const std::string& line)
{
	chat_line_parts parts;
	const std::string::size_type p1 = line.find(' ');
	parts.command = line.substr(1, p1 == std::string::npos ? std::string::npos : p1 - 1);
	if(p1 == std::string::npos) {
		return parts;
	}
	const std::string::size_type p2 = line.find_first_not_of(' ', p1);
	// Nothing but spaces after the command counts as no argument.
	if(p2 == std::string::npos) {
		return parts;
	}
	const std::string::size_type p3 = line.find(' ', p2);
	parts.arg1 = line.substr(p2, p3 == std::string::npos ? std::string::npos : p3 - p2);
	parts.argc = 1;
	const std::string::size_type last = line.find_last_not_of(' ');
	// With "/msg bob " the last character that isn't a space lies before p3, so there is no second
	// argument.
	if(p3 == std::string::npos || last <= p3) {
		return parts;
	}
	parts.arg2 = line.substr(p3 + 1, last - p3);
	parts.argc = 2;
	return parts;
}

} // namespace

void chat_handler::answer(const std::string& speaker, const std::string& text)
{
	add_chat_message(lg::wall_time(), speaker, 0, text, display_interface::MESSAGE_PRIVATE);
}

// The branches are tried in order, and the last one answers with the command summary. "/me"
// without text, "/msg bob" without a message and "/list" alone all end there because of their argc
// tests.
void chat_handler::do_speak(const std::string& message, bool allies_only)
{
	if(message.empty()) {
		return;
	}
	if(message[0] != '/') {
		send_chat_message(message, allies_only);
		return;
	}
	const chat_line_parts parts = split_command_line(message);
	const std::string& cmd = parts.command;
	// A query's text may be the administrator's password: it stays out of the log.
	if(cmd == "query") {
		INF_LOG(lg::log_domain_engine) << "cmd: '" << cmd << "' argc: '" << parts.argc << "'\n";
	} else {
		INF_LOG(lg::log_domain_engine) << "cmd: '" << cmd << "' argc: '" << parts.argc << "' arg1: '" << parts.arg1
									   << "' arg2: '" << parts.arg2 << "'\n";
	}
	// Server and log commands take the arguments as one string, so "/ban bob too loud" passes on
	// "bob too loud".
	const std::string args = parts.argc == 2 ? parts.arg1 + " " + parts.arg2 : parts.arg1;
	const std::string help_chat_msg = _("Commands: msg/whisper <nick> <message>, list <subcommand> [<argument>], "
										"me/emote <message>. Type /help [<command>] for detailed instructions.");

	// Both spellings are sent as "/me": for "/emote waves" the cut at 1 + 5 leaves " waves",
	// giving "/me waves". Cutting the original line keeps the spacing that the split would lose.
	if((cmd == "me" || cmd == "emote") && parts.argc >= 1) {
		// The rest of the line after the command word, from the space that follows it.
		send_chat_message("/me" + message.substr(1 + cmd.size()), allies_only);
	} else if(is_server_command(cmd)) {
		send_command(cmd, args);
	} else if((cmd == "m" || cmd == "msg" || cmd == "whisper") && parts.argc == 2) {
		config data;
		config& whisper = data.add_child("whisper");
		whisper["message"] = parts.arg2;
		whisper["sender"] = preferences::login();
		whisper["receiver"] = parts.arg1;
		sides::send_data(data, 0, true);
		// The sender gets a line of their own, labelled with the receiver, besides the data sent
		// out.
		add_chat_message(lg::wall_time(), "whisper to " + parts.arg1, 0, parts.arg2,
			display_interface::MESSAGE_PRIVATE);
	} else if(cmd == "log") {
		do_log(args);
	} else if(cmd == "help") {
		do_help(parts.arg1, parts.arg2);
	} else if(cmd == "list" && parts.argc >= 1) {
		do_list(parts.arg1, parts.arg2);
	} else {
		answer("help", help_chat_msg);
	}
}

// Picks one text and answers once at the end. An empty command gives the summary, and the
// subcommand matters for "list" alone.
void chat_handler::do_help(const std::string& command, const std::string& subcommand)
{
	std::string text;
	if(command.empty()) {
		text = _("Commands: msg/whisper <nick> <message>, list <subcommand> [<argument>], me/emote <message>. Type "
				 "/help [<command>] for detailed instructions.");
	} else if(command == "whisper" || command == "msg") {
		text = _("Sends a private message. You can't send messages to players that control any side in a game. "
				 "Usage: /msg <nick> <message>");
	} else if(command == "list") {
		if(subcommand.empty()) {
			text = _("Ignore messages from players on the ignore list and highlight players on the friends list. "
					 "Usage: /list <subcommand> [<argument>] Subcommands: addfriend, addignore, remove, display, "
					 "clear. Type /help list <subcommand> for more info.");
		} else if(subcommand == "addfriend") {
			text = _("Add a nick to your friends list. Usage: /list addfriend <nick>");
		} else if(subcommand == "addignore") {
			text = _("Add a nick to your ignores list. Usage: /list ignore <nick>");
		} else if(subcommand == "remove") {
			text = _("Remove a nick from your ignores or friends list. Usage: /list remove <nick>");
		} else if(subcommand == "clear") {
			text = _("Clear your complete ignores and friends list. Usage: /list clear");
		} else if(subcommand == "display") {
			text = _("Show your ignores and friends list. Usage: /list display");
		} else {
			text = _("Unknown subcommand.");
		}
	} else if(command == "emote" || command == "me") {
		text = _("Send an emotion or personal action in chat. Usage: /me <message>");
	} else {
		text = _("Unknown command.");
	}
	answer("help", text);
}

void chat_handler::do_list(const std::string& subcommand, const std::string& nick)
{
	// The preferences report whether the nick was accepted, and a refusal is shown as an invalid
	// username.
	if(subcommand == "addignore") {
		if(preferences::add_ignore(nick)) {
			answer("ignores list", _("Added to ignore list: ") + nick);
		} else {
			answer("ignores list", _("Invalid username: ") + nick);
		}
	} else if(subcommand == "addfriend") {
		if(preferences::add_friend(nick)) {
			answer("friends list", _("Added to friends list: ") + nick);
		} else {
			answer("friends list", _("Invalid username: ") + nick);
		}
	} else if(subcommand == "remove") {
		// The nick is taken off both lists, so the user needn't know which one held it.
		preferences::remove_friend(nick);
		preferences::remove_ignore(nick);
		answer("list", _("Removed from list: ") + nick);
	} else if(subcommand == "display") {
		const std::string friends = preferences::get_friends();
		const std::string ignores = preferences::get_ignores();
		if(!friends.empty()) {
			answer("friends list", friends);
		}
		if(!ignores.empty()) {
			answer("ignores list", ignores);
		}
		// Each list that has entries gets its own message; this one covers the case where neither
		// did.
		if(friends.empty() && ignores.empty()) {
			answer("list", _("There are no players on your friends or ignore list."));
		}
	} else if(subcommand == "clear") {
		preferences::clear_friends();
		preferences::clear_ignores();
	} else {
		answer("list", _("Unknown command: ") + subcommand);
	}
}

// Builds the request in the shape each command has: "/kick bob" becomes a child "kick" with
// username "bob", a query carries its text as "type", and ping is a plain attribute holding the
// current time.
void chat_handler::send_command(const std::string& cmd, const std::string& args)
{
	config data;
	if(cmd == "muteall") {
		// The child's name is the whole request, so any arguments are dropped.
		data.add_child(cmd);
	} else if(cmd == "query") {
		data.add_child(cmd)["type"] = args;
	} else if(cmd == "ban" || cmd == "kick" || cmd == "mute") {
		data.add_child(cmd)["username"] = args;
	} else if(cmd == "ping") {
		data[cmd] = std::to_string(static_cast<long long>(lg::wall_time()));
	} else {
		// Leaving here keeps an empty config from being sent for an unknown word.
		return;
	}
	sides::send_data(data, 0, true);
}

// Expects a level and a domain: "debug engine" is cut at the first space into "debug" and
// "engine". Without a space it returns with no answer.
void chat_handler::do_log(const std::string& args)
{
	const std::string::size_type space = args.find(' ');
	if(space == std::string::npos) {
		return;
	}
	const std::string level = args.substr(0, space);
	const std::string domain = args.substr(space + 1);
	// Stays -1 when no level name matches, which is tested below before the domain is touched.
	int severity = -1;
	// The position is the severity handed to the log, from 0 for "error" to 3 for "debug", so the
	// order of the names matters.
	const std::array<const char*, 4> levels = {"error", "warning", "info", "debug"};
	for(std::size_t i = 0; i < levels.size(); ++i) {
		if(level == levels[i]) {
			severity = static_cast<int>(i);
		}
	}
	utils::string_map symbols;
	symbols["level"] = level;
	symbols["domain"] = domain;
	if(severity < 0) {
		// N_ marks the text for translation, and the placeholders are filled in from the symbols
		// afterwards, so translators see the sentence whole.
		const std::string text = gettext_interpolate(N_("Unknown debug level: '$level'."), symbols);
		ERR_LOG(lg::log_domain_engine) << text << "\n";
		answer(_("error"), text);
		return;
	}
	// A false result is reported as an unknown domain. Both outcomes go to the log as well as to
	// the user.
	if(lg::set_log_domain_severity(domain, severity)) {
		const std::string text = gettext_interpolate(N_("Switched domain: '$domain' to level: '$level'."), symbols);
		INF_LOG(lg::log_domain_engine) << text << "\n";
		answer("log", text);
	} else {
		const std::string text = gettext_interpolate(N_("Unknown debug domain: '$domain'."), symbols);
		ERR_LOG(lg::log_domain_engine) << text << "\n";
		answer(_("error"), text);
	}
}

} // namespace events
