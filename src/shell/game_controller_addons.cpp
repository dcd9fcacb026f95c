// The add-on client and manager: a visit to an add-on server (list, then one
// download, publish or delete) and the removal of installed add-ons.
//
// The server lies outside the system and is not trusted: only names that
// pass addon_name_legal are offered or asked for, and a download is written
// only when its root holds nothing but NAME.cfg and the directory NAME.

#include "shell/game_controller.hpp"

#include "base/binary_paths.hpp"
#include "base/filesystem.hpp"
#include "base/gettext.hpp"
#include "base/language.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "commands/network_dialogs.hpp"
#include "preferences/general.hpp"
#include "serialization/binary_kvl.hpp"
#include "serialization/interpolate.hpp"
#include "serialization/string_utils.hpp"
#include "serialization/writer.hpp"
#include "shell/addon_archive.hpp"
#include "shell/addon_info.hpp"
#include "shell/addon_list.hpp"
#include "widgets/dialog.hpp"
#include "widgets/menu.hpp"

#include <algorithm>
#include <cerrno>
#include <sstream>

#include <sys/random.h>

#define ERR_NET ERR_LOG(lg::log_domain_network)
#define WRN_NET WRN_LOG(lg::log_domain_network)
#define INF_NET INF_LOG(lg::log_domain_network)

namespace {

/** The port of the add-on server when the address names none. */
constexpr int default_addon_port = 15005;
/** How long the terms and delete replies may take. */
constexpr unsigned int reply_timeout_ms = 5000;

/** Eight lower-case letters from the system's random source. */
std::string make_passphrase()
{
	unsigned char bytes[8];
	std::size_t got = 0;
	while(got < sizeof(bytes)) {
		const ssize_t n = ::getrandom(bytes + got, sizeof(bytes) - got, 0);
		if(n < 0) {
			if(errno == EINTR) {
				continue;
			}
			throw io_exception("No random source for the passphrase");
		}
		got += static_cast<std::size_t>(n);
	}
	std::string res;
	for(const unsigned char b : bytes) {
		// 256 is not a multiple of 26: the first 234 values map evenly.
		unsigned char v = b;
		while(v >= 234) {
			if(::getrandom(&v, 1, 0) != 1) {
				throw io_exception("No random source for the passphrase");
			}
		}
		res += static_cast<char>('a' + v % 26);
	}
	return res;
}

/** Whether a value from the server may stand in info.cfg: none of what could end or open KVL of its own. */
bool info_value_safe(const std::string& value)
{
	return value.find_first_of("\n\r\"{}#") == std::string::npos;
}

/**
 * The info.cfg of an installed add-on: the list's version and upload count and
 * the server it came from, each dropped when unsafe.
 */
std::string info_cfg(const std::string& version, const std::string& uploads, const std::string& server)
{
	config doc;
	config& info = doc.add_child("info");
	for(const auto& kv :
		{std::pair<const char*, const std::string&>{"version", version}, {"uploads", uploads}, {"server", server}}) {
		if(info_value_safe(kv.second)) {
			info[kv.first] = kv.second;
		} else {
			WRN_NET << "the server's " << kv.first << " for an add-on is not written to info.cfg\n";
		}
	}
	std::ostringstream out;
	write_kvl(out, doc);
	return out.str();
}

/**
 * A Yes/No question whose Return (or Enter) answers No: Yes, which deletes
 * what cannot be had back, is given only by its button.
 */
class keep_by_default_question : public gui::dialog
{
public:
	keep_by_default_question(map_screen& disp, const std::string& message)
		: gui::dialog(disp, _("Confirm"), message, gui::dialog::YES_NO)
	{
	}

protected:
	void action(gui::dialog_process_info& dp_info) override
	{
		const auto held = [&dp_info] { return dp_info.key[SDLK_RETURN] || dp_info.key[SDLK_KP_ENTER]; };
		keeping_ = keeping_ || (result() == 0 && held());
		if(keeping_) {
			// The No is given once the key is let go: a keypad Enter still held confirms
			// the next dialog at once, the list shown again among them.
			if(held() && result() != -2) {
				// This pass did not wait: keypad Enter confirms for as long as it is held.
				get_display().delay(10);
			}
			set_result(held() ? -2 : 1);
		}
		gui::dialog::action(dp_info);
	}

private:
	bool keeping_ = false;
};

/**
 * Changes to the data tree, however they end: the kept summary of the tree is
 * dropped, so that the next check of the data cache sees them.
 */
class data_tree_change
{
public:
	data_tree_change() = default;
	~data_tree_change() { clear_data_tree_checksum(); }
	data_tree_change(const data_tree_change&) = delete;
	data_tree_change& operator=(const data_tree_change&) = delete;
};

std::string server_error_text(const config& error)
{
	utils::string_map symbols;
	symbols["error"] = error["message"].str();
	return utils::expand_variables_from_map(_("The server responded with an error: \"$error|\""), symbols);
}

/** A reply of the add-on server that this game did not take (too large, not a document), and why. */
struct refused_reply
{
	std::string reason;
};

/** The result of @a receive; a reply it refuses raises refused_reply. */
template<typename Receive>
network::connection take_reply(Receive receive)
{
	try {
		return receive();
	} catch(const config::error& e) {
		throw refused_reply{e.message};
	}
}

/** The "Response" box: a message dialog that cannot be closed in its first 300 ms. */
void show_response(map_screen& disp, const std::string& title, const std::string& message)
{
	gui::message_dialog(disp, title, message).show(300);
}

} // namespace

void game_controller::download_addons(const std::string& address)
{
	std::vector<std::string> parts = utils::split(address, ':');
	// strip leaves a piece of blanks alone; such a piece names nothing either.
	parts.erase(std::remove_if(parts.begin(), parts.end(),
					[](const std::string& p) { return p.find_first_not_of(" \t") == std::string::npos; }),
		parts.end());
	if(parts.empty()) {
		return;
	}
	const std::string& host = parts.front();
	const int port = lexical_cast_default<int, const std::string&>(parts.back(), default_addon_port);
	// The port given is kept: the next visit would go to the default one.
	preferences::set_campaign_server(parts.size() > 1 ? host + ":" + std::to_string(port) : host);

	try {
		const network::manager net_manager(1, 0);
		const network::message_size_scope message_size(network::max_addon_message_text,
			network::max_addon_message_cost);

		network::connection sock = 0;
		try {
			sock = dialogs::network_connect_dialog(disp(), _("Connecting to Server..."), host, port);
		} catch(const network::error&) {
			// Nothing answered: no connection was ever made, so none was lost.
			utils::string_map symbols;
			symbols["host"] = host;
			symbols["port"] = std::to_string(port);
			show_error(utils::expand_variables_from_map(_("Could not connect to $host|:$port|."), symbols));
			return;
		}
		if(sock == 0) {
			show_error(_("Could not connect to host."));
			preferences::set_campaign_server("");
			return;
		}

		config request;
		request.add_child("request_campaign_list");
		network::send_data(request, sock, false);
		config reply;
		if(take_reply(
			   [&] { return dialogs::network_receive_dialog(disp(), _("Asking for list of add-ons"), reply, sock); })
			== 0) {
			return;
		}
		if(const config* error = reply.child("error")) {
			show_error((*error)["message"].str());
			return;
		}
		const config* campaigns = reply.child("campaigns");
		if(campaigns == nullptr) {
			show_error(_("Error communicating with the server."));
			return;
		}
		if(campaigns->get_children("campaign").size() > network::max_listed_addons) {
			utils::string_map symbols;
			symbols["count"] = std::to_string(network::max_listed_addons);
			show_error(utils::expand_variables_from_map(
				_("The server lists more add-ons than the $count| a list may hold."), symbols));
			return;
		}

		const addon_list list = build_addon_list(*campaigns, get_publishable_addons());
		if(list.names.empty() && list.publishable.empty()) {
			show_error(_("There are no add-ons available for download from this server."));
			return;
		}

		gui::menu::basic_sorter sorter;
		sorter.add_alphabetic_column(1).add_alphabetic_column(2).add_alphabetic_column(3);
		sorter.add_numeric_column(4).add_position_column(5, list.size_keys);

		std::unique_ptr<gui::menu::style> menu_style;
		if(const auto* imgsel = dynamic_cast<const gui::menu::imgsel_style*>(gui::menu::default_style)) {
			menu_style = std::make_unique<gui::menu::imgsel_style>(*imgsel);
		} else {
			menu_style = std::make_unique<gui::menu::style>(*gui::menu::default_style);
		}
		menu_style->scale_images(72, 72);

		gui::dialog chooser(disp(), _("Get Add-ons"), _("Choose the add-on to download."), gui::dialog::OK_CANCEL);
		chooser.set_menu(new gui::menu(disp().video(), list.items, false, -1, -1, &sorter, menu_style.get(), false));
		const int index = chooser.show();
		if(index < 0) {
			return;
		}

		const std::size_t n = list.names.size(), p = list.publishable.size();
		const std::size_t i = static_cast<std::size_t>(index);
		if(i < n) {
			install_addon(list.names[i], list.versions[i], list.uploads[i], *campaigns,
				host + ":" + std::to_string(port), sock);
		} else if(i < n + p) {
			upload_addon(list.publishable[i - n], sock);
		} else if(i < n + p + list.deletable.size()) {
			delete_remote_addon(list.deletable[i - n - p], sock);
		}
	} catch(const network::error&) {
		show_error(_("Remote host disconnected."));
	} catch(const refused_reply& r) {
		utils::string_map symbols;
		symbols["reason"] = r.reason;
		show_error(utils::expand_variables_from_map(_("The add-on server's reply was refused: $reason"), symbols));
	} catch(const config::error&) {
		show_error(_("Network communication error."));
	} catch(const io_exception&) {
		show_error(_("There was a problem creating the files necessary to install this add-on."));
	} catch(const tkvl_exception& e) {
		e.show(disp());
	}
}

void game_controller::install_addon(const std::string& name, const std::string& version, const std::string& uploads,
	const config& campaigns, const std::string& server, network::connection sock)
{
	const config* entry = campaigns.find_child("campaign", "name", name);

	if(entry != nullptr) {
		const std::vector<std::string> installed = get_installed_addons();
		std::vector<std::string> missing;
		for(const std::string& dep : utils::split((*entry)["dependencies"].str(), ',')) {
			if(std::find(installed.begin(), installed.end(), dep) == installed.end()) {
				missing.push_back(dep);
			}
		}
		if(!missing.empty()) {
			std::string message = _("This add-on requires the following additional dependencies:");
			message += "\n";
			for(const std::string& m : missing) {
				message += "\n" + m;
			}
			message += "\n";
			message += _("Do you still want to download it?");
			if(gui::dialog(disp(), _("Dependencies"), message, gui::dialog::OK_CANCEL).show() != 0) {
				return;
			}
		}
	}

	config request;
	request.add_child("request_campaign")["name"] = name;
	network::send_data(request, sock, false);
	config archive;
	if(take_reply([&] { return dialogs::network_receive_dialog(disp(), _("Downloading add-on..."), archive, sock); })
		== 0) {
		return;
	}
	if(const config* error = archive.child("error")) {
		show_error((*error)["message"].str());
		return;
	}
	if(!archive_fits_addon(archive, name)) {
		show_error(_("The add-on has an invalid file or directory name and can not be installed."));
		return;
	}
	const std::string other = addon_install_clash(name);
	if(!other.empty()) {
		utils::string_map symbols;
		symbols["addon"] = other;
		show_error(utils::expand_variables_from_map(
			_("The add-on can not be installed: its files would take the place of the installed add-on '$addon|'."),
			symbols));
		return;
	}
	// The player's own work, or another server's add-on, is not replaced without a question.
	if(!addon_replaceable_from(name, server)) {
		utils::string_map symbols;
		symbols["folder"] = get_addon_dir() + "/" + name;
		const std::string question = utils::expand_variables_from_map(
			_("The folder '$folder|' was not downloaded from this server. Installing the add-on deletes it and "
			  "everything in it. Do you want to replace it?"),
			symbols);
		if(keep_by_default_question(disp(), question).show() != 0) {
			return;
		}
	}

	if(config* dir = archive.find_child("dir", "name", name)) {
		config& info = dir->add_child("file");
		info["name"] = "info.cfg";
		info["contents"] = encode_binary(info_cfg(version, uploads, server));
	}
	{
		const data_tree_change change;
		const std::string addons = get_addon_dir();
		delete_directory(addons + "/" + name);
		if(file_exists(addons + "/" + name + ".cfg")) {
			delete_directory(addons + "/" + name + ".cfg");
		}
		unarchive_addon(archive);
	}

	reload_after_addon_change();

	std::string message = _("The add-on has been installed.");
	const std::vector<const config*> scripts = find_scripts(archive, ".unchecked");
	if(!scripts.empty()) {
		message += "\n";
		message += _("Unchecked script files found:");
		for(const config* s : scripts) {
			message += "\n" + (*s)["name"].str();
		}
	}
	show_response(disp(), _("Add-on Installed"), message);
}

void game_controller::upload_addon(const std::string& addon, network::connection sock)
{
	config request_terms;
	request_terms.add_child("request_terms");
	network::send_data(request_terms, sock, false);
	config terms;
	sock = take_reply([&] { return network::receive_data_timeout(terms, sock, reply_timeout_ms); });
	if(sock == 0) {
		show_error(_("Connection timed out"));
		return;
	}
	if(const config* error = terms.child("error")) {
		show_error(server_error_text(*error));
		return;
	}
	if(const config* message = terms.child("message")) {
		if(gui::dialog(disp(), _("Terms"), (*message)["message"].str(), gui::dialog::OK_CANCEL).show() != 0) {
			return;
		}
	}

	config description;
	read_addon_publish_info(addon, description);
	if(description["passphrase"].empty()) {
		description["passphrase"] = make_passphrase();
		write_addon_publish_info(addon, description);
	}
	description["name"] = addon;

	config archive;
	archive_addon(addon, archive);

	config request;
	config& upload = request.add_child("upload", description);
	upload.add_child("data", archive);
	// The transport drops a document it cannot encode with no more than a log
	// line, and binary KVL cannot hold a plain value that begins with the
	// bytes 0x01 or 0x02 (a file beginning with 0x00, 0x01 or 0x02). Refuse
	// here instead, as a communication error, rather than wait for no reply.
	{
		std::ostringstream probe;
		write_compressed(probe, request);
	}
	// The request carries the passphrase: it is never written to the log.
	INF_NET << "uploading campaign...\n";
	network::send_data(request, sock, false);

	config reply;
	if(dialogs::network_send_dialog(disp(), _("Sending add-on"), reply, sock) == 0) {
		return;
	}
	if(const config* error = reply.child("error")) {
		show_error(server_error_text(*error));
	} else if(const config* message = reply.child("message")) {
		show_response(disp(), _("Response"), (*message)["message"].str());
	}
}

void game_controller::delete_remote_addon(const std::string& addon, network::connection sock)
{
	config description;
	read_addon_publish_info(addon, description);
	config request;
	config& del = request.add_child("delete");
	del["name"] = addon;
	del["passphrase"] = description["passphrase"].str();
	network::send_data(request, sock, false);

	config reply;
	if(take_reply([&] { return network::receive_data_timeout(reply, sock, reply_timeout_ms); }) == 0) {
		show_error(_("Connection timed out"));
		return;
	}
	if(const config* error = reply.child("error")) {
		show_error(server_error_text(*error));
	} else if(const config* message = reply.child("message")) {
		show_response(disp(), _("Response"), (*message)["message"].str());
	}
}

void game_controller::reload_after_addon_change()
{
	const bool old_caching = use_caching_;
	use_caching_ = false;
	old_defines_map_.clear();
	load_game_cfg();
	use_caching_ = old_caching;
	init_textdomains(game_config_);
	paths_manager_.set_paths(game_config_);
	clear_binary_paths_cache();
}

void game_controller::manage_addons()
{
	gui::dialog prompt(disp(), _("Connect to Server"), _("You will now connect to a server to download add-ons."),
		gui::dialog::OK_CANCEL);
	prompt.set_textbox(_("Server: "), preferences::campaign_server(), 256, 350);
	prompt.add_button(new gui::dialog_button(disp().video(), _("Remove Add-ons"), gui::button::PRESS, 2),
		gui::dialog::BUTTON_EXTRA);
	const int res = prompt.show();
	if(res == 0) {
		download_addons(prompt.textbox_text());
	} else if(res == 2) {
		remove_addons();
	}
}

void game_controller::remove_addons()
{
	const std::string addons = get_addon_dir() + "/";
	const std::vector<std::string> listed = get_removable_addons();
	if(listed.empty()) {
		show_error(_("You have no Add-ons installed."));
		return;
	}

	// A folder made by hand may be named "Foo_Bar " beside "Foo_Bar": the rows must not look alike.
	std::vector<std::string> shown(listed.size());
	std::transform(listed.begin(), listed.end(), shown.begin(), addon_shown_name);
	std::string chosen;
	for(;;) {
		gui::dialog chooser(disp(), _("Remove Add-ons"), _("Choose the add-on to remove."), gui::dialog::OK_CANCEL);
		chooser.set_menu(new gui::menu(disp().video(), shown, false, -1, -1, nullptr, gui::menu::default_style, false));
		const int index = chooser.show();
		if(index < 0) {
			return;
		}
		chosen = listed[static_cast<std::size_t>(index)];
		utils::string_map symbols;
		symbols["addon"] = addon_shown_name(chosen);
		const std::string question =
			utils::expand_variables_from_map(_("Are you sure you want to remove the add-on '$addon|'?"), symbols);
		if(keep_by_default_question(disp(), question).show() == 0) {
			break;
		}
	}

	const std::string& file_name = chosen;
	bool deleted = false;
	{
		// Also when the folder is only partly deleted.
		const data_tree_change change;
		// delete_directory removes a link and never follows it.
		deleted = delete_directory(addons + file_name);
		// The main file beside the folder, when it is one: a folder of that name is another add-on.
		if(deleted && !is_directory(addons + file_name + ".cfg")) {
			delete_directory(addons + file_name + ".cfg");
		}
	}
	if(!deleted) {
		gui::dialog(disp(), _("Error"), _("Add-on could not be deleted -- a file was not found."), gui::dialog::OK_ONLY)
			.show();
		return;
	}

	reload_after_addon_change();

	utils::string_map symbols;
	symbols["addon"] = addon_shown_name(chosen);
	gui::dialog(disp(), _("Add-on deleted"), utils::expand_variables_from_map(_("Add-on '$addon|' deleted."), symbols),
		gui::dialog::OK_ONLY)
		.show();
}
