/*
 * Turns the server's campaign list into parallel vectors and chooser rows. Each accepted add-on
 * adds one entry to the names, versions, uploads, size keys and rows, so an index into one fits
 * the others. After those rows come the heading, the publish rows and the delete rows, and a
 * chosen index is resolved by subtracting the lengths of the groups before it.
 */
#include "shell/addon_list.hpp"

#include "base/gettext.hpp"
#include "base/lexical_cast.hpp"
#include "base/log.hpp"
#include "serialization/string_utils.hpp"
#include "serialization/unicode.hpp"
#include "shell/addon_archive.hpp"
#include "shell/addon_info.hpp"

#include <algorithm>
#include <climits>
#include <locale>
#include <sstream>

#define WRN_NET WRN_LOG(lg::log_domain_network)

namespace {

/** The negative of the number the leading digits of @a size spell; 0 when there are none. */
int size_key(const std::string& size)
{
	long long n = 0;
	for(const char c : size) {
		if(c < '0' || c > '9') {
			break;
		}
		// Capped at each digit, so a long run of digits can't overflow and the negated result fits
		// an int; "12abc" gives -12.
		n = std::min<long long>(n * 10 + (c - '0'), INT_MAX);
	}
	return -static_cast<int>(n);
}

} // namespace

std::string format_addon_size(const std::string& size)
{
	double value = lexical_cast_default<double, const std::string&>(size, 0.0);
	// Written as a negation so that NaN, which compares false with everything, is turned away
	// along with zero and negatives.
	if(!(value > 0)) {
		return "";
	}
	std::string unit = _("B");
	// Strictly above: 1024 stays "1024B", while 1500 becomes 1.4648 and prints as "1.46KB".
	if(value > 1024) {
		value /= 1024;
		unit = _("KB");
		if(value > 1024) {
			value /= 1024;
			unit = _("MB");
		}
	}
	std::ostringstream out;
	// The classic locale keeps the decimal point a point and adds no digit grouping.
	out.imbue(std::locale::classic());
	if(value < 100) {
		out.precision(3);
		out << value;
	} else {
		out << static_cast<long long>(value);
	}
	return out.str() + unit;
}

addon_list build_addon_list(const config& campaigns, const std::vector<std::string>& publishable)
{
	addon_list list;
	list.publishable = publishable;
	for(const config* c : campaigns.get_children("campaign")) {
		const std::string& name = (*c)["name"].str();
		// Offered names become folders and requests: only one that can be a folder of its own.
		if(!addon_own_name_legal(name)) {
			WRN_NET << "the server lists an add-on whose name is not a legal folder name\n";
			continue;
		}
		// A skipped name must leave before this point, or the vectors would fall out of step.
		list.names.push_back(name);
		list.versions.push_back((*c)["version"].str());
		list.uploads.push_back((*c)["uploads"].str());
		if(std::find(publishable.begin(), publishable.end(), name) != publishable.end()) {
			list.deletable.push_back(name);
		}

		std::string title = (*c)["title"].str();
		if(title.empty()) {
			title = name;
			std::replace(title.begin(), title.end(), '_', ' ');
		}
		std::string version = (*c)["version"].str();
		std::string author = (*c)["author"].str();
		// Cut before the codes are appended, so a long title can't push them out.
		utils::truncate_to_chars(title, 20);
		// A name in letters that look like others' is shown in its codes too.
		if(std::string escaped = addon_escaped_name(name); !escaped.empty()) {
			title += " (" + utils::escape(escaped, "\\=") + ")";
		}
		utils::truncate_to_chars(version, 12);
		utils::truncate_to_chars(author, 16);

		const std::string& size = (*c)["size"].str();
		list.size_keys.push_back(size_key(size));

		std::string icon = (*c)["icon"].str();
		if(icon.find("units/") != std::string::npos && icon.find('~') == std::string::npos) {
			icon += "~RC(magenta>red)";
		}
		list.items.push_back("&" + icon + "=" + title + "=" + version + "=" + author + "=" + (*c)["downloads"].str()
							 + "=" + format_addon_size(size));
	}

	// The heading's first cell stands over the icons.
	list.items.push_back(std::string(1, '\x02') + "=" + _("Name") + "=" + _("Version") + "=" + _("Author") + "="
						 + _("Downloads") + "=" + _("Size"));
	// With 3 add-ons and 2 publishable ones, the heading is item 3, publishing is 4 and 5, and
	// deleting starts at 6.
	for(const std::string& p : list.publishable) {
		list.items.push_back("=" + std::string(_("Publish add-on: ")) + p);
	}
	for(const std::string& d : list.deletable) {
		list.items.push_back("=" + std::string(_("Delete add-on: ")) + d);
	}
	return list;
}
