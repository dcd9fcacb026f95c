#include "base/filesystem.hpp"

#include "base/log.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#define ERR_FS ERR_LOG(lg::log_domain_filesystem)
#define INF_FS INF_LOG(lg::log_domain_filesystem)

namespace game_config {
std::string data_dir;
}

namespace {

bool user_data_tree_created = false;

/** Whether a relative name is to be tried under the data directory first. */
bool use_data_dir(const std::string& name)
{
	return !name.empty() && name[0] != '/' && !game_config::data_dir.empty();
}

std::string data_dir_variant(const std::string& name)
{
	return game_config::data_dir + "/" + name;
}

std::string join_path(const std::string& dir, const std::string& name)
{
	if(dir.empty() || dir.back() == '/') {
		return dir + name;
	}
	return dir + "/" + name;
}

bool can_list(const std::string& path)
{
	DIR* d = opendir(path.c_str());
	if(d == nullptr) {
		return false;
	}
	closedir(d);
	return true;
}

std::string working_directory()
{
	std::vector<char> buf(1024);
	for(;;) {
		if(getcwd(buf.data(), buf.size()) != nullptr) {
			std::string res(buf.data());
			std::replace(res.begin(), res.end(), '\\', '/');
			return res;
		}
		if(errno != ERANGE || buf.size() >= 65536) {
			return "";
		}
		buf.resize(buf.size() * 2);
	}
}

bool is_own_numbered_name(const std::string& name)
{
	// At least eight digits (nine and more once 99999999 has been used), no more
	// than an int can count.
	if(name.size() < 8 || name.size() > 10) {
		return false;
	}
	return std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string system_error_text(int err)
{
	return std::strerror(err);
}

} // namespace

std::string get_cwd()
{
	return working_directory();
}

std::string get_intl_dir()
{
	return get_cwd() + "/po";
}

std::string get_user_data_dir()
{
	if(!user_data_tree_created) {
		static const char* const folders[] = {"userdata", "userdata/editor", "userdata/editor/maps", "userdata/data",
			"userdata/data/ais", "userdata/data/scenarios", "userdata/data/scenarios/multiplayer", "userdata/data/maps",
			"userdata/data/maps/multiplayer", "userdata/saves"};
		for(const char* f : folders) {
			::mkdir(f, 0777);
		}
		user_data_tree_created = true;
	}
	const std::string cwd = working_directory();
	if(cwd.empty()) {
		return "userdata";
	}
	return cwd + "/userdata";
}

std::string get_dir(const std::string& dir)
{
	if(can_list(dir)) {
		return dir;
	}
	if(::mkdir(dir.c_str(), 0777) != 0) {
		ERR_FS << "could not open or create directory: " << dir << "\n";
		return "";
	}
	if(can_list(dir)) {
		return dir;
	}
	return "";
}

std::string get_upload_dir()
{
	return get_dir(get_user_data_dir() + "/upload");
}

std::string get_cache_dir()
{
	return get_dir(get_user_data_dir() + "/cache");
}

std::string get_screenshot_dir()
{
	return get_dir(get_user_data_dir() + "/screenshots");
}

std::string get_saves_dir()
{
	return get_dir(get_user_data_dir() + "/saves");
}

std::string get_prefs_file()
{
	return get_user_data_dir() + "/preferences";
}

std::string get_save_index_file()
{
	return get_user_data_dir() + "/save_index";
}

std::string directory_name(const std::string& path)
{
	const std::string::size_type pos = path.find_last_of("\\/:");
	if(pos == std::string::npos) {
		return "";
	}
	return path.substr(0, pos + 1);
}

std::string file_name(const std::string& path)
{
	const std::string::size_type pos = path.find_last_of("\\/:");
	if(pos == std::string::npos) {
		return path;
	}
	return path.substr(pos + 1);
}

bool is_gzip_file(const std::string& name)
{
	return name.size() >= 4 && name.compare(name.size() - 3, 3, ".gz") == 0;
}

bool file_exists(const std::string& name)
{
	// Not blocking: opening a pipe waits for a writer otherwise.
	const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
	if(fd < 0) {
		return false;
	}
	struct stat st;
	const bool ok = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
	::close(fd);
	return ok;
}

bool is_directory(const std::string& path)
{
	if(path.empty()) {
		return false;
	}
	if(use_data_dir(path) && can_list(data_dir_variant(path))) {
		return true;
	}
	return can_list(path);
}

int file_size(const std::string& name)
{
	struct stat st;
	if(::stat(name.c_str(), &st) != 0) {
		return -1;
	}
	return st.st_size > INT_MAX ? INT_MAX : static_cast<int>(st.st_size);
}

std::time_t file_modification_time(const std::string& name)
{
	struct stat st;
	if(::stat(name.c_str(), &st) != 0) {
		return 0;
	}
	return st.st_mtime;
}

bool make_directory(const std::string& path)
{
	return ::mkdir(path.c_str(), 0777) == 0;
}

namespace {

// Process-wide, set only by data_file_bound_scope; readers on other threads see it too.
std::atomic<long long> file_bound{max_data_file_bytes};

} // namespace

long long data_file_bound()
{
	return file_bound.load(std::memory_order_relaxed);
}

data_file_bound_scope::data_file_bound_scope(long long bytes)
	: previous_(file_bound.exchange(bytes, std::memory_order_relaxed))
{
}

data_file_bound_scope::~data_file_bound_scope()
{
	file_bound.store(previous_, std::memory_order_relaxed);
}

namespace {

/**
 * The reading buffer of a data file's descriptor, which it owns. Past
 * data_file_bound() it throws io_exception, which leaves the stream bad: a
 * file of the system can claim to be small and never end.
 */
class data_file_buffer : public std::streambuf
{
public:
	data_file_buffer(int fd, const std::string& name) : fd_(fd), name_(name) {}
	~data_file_buffer() override { ::close(fd_); }
	data_file_buffer(const data_file_buffer&) = delete;
	data_file_buffer& operator=(const data_file_buffer&) = delete;

protected:
	int_type underflow() override
	{
		if(gptr() < egptr()) {
			return traits_type::to_int_type(*gptr());
		}
		ssize_t n;
		do {
			n = ::read(fd_, buf_, sizeof buf_);
		} while(n < 0 && errno == EINTR);
		if(n < 0) {
			throw io_exception("The file '" + name_ + "' cannot be read: " + std::strerror(errno));
		}
		if(n == 0) {
			return traits_type::eof();
		}
		end_ += n;
		if(end_ > data_file_bound()) {
			const std::string why =
				"The file '" + name_ + "' is larger than " + std::to_string(data_file_bound()) + " bytes";
			ERR_FS << why << "\n";
			throw io_exception(why);
		}
		setg(buf_, buf_, buf_ + n);
		return traits_type::to_int_type(*gptr());
	}

	pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override
	{
		int whence = SEEK_SET;
		if(dir == std::ios_base::cur) {
			// The descriptor stands at the end of the buffer.
			off -= egptr() - gptr();
			whence = SEEK_CUR;
		} else if(dir == std::ios_base::end) {
			whence = SEEK_END;
		}
		const off_t at = ::lseek(fd_, static_cast<off_t>(off), whence);
		if(at < 0) {
			return pos_type(off_type(-1));
		}
		setg(buf_, buf_, buf_);
		end_ = at;
		return pos_type(static_cast<off_type>(at));
	}

	pos_type seekpos(pos_type pos, std::ios_base::openmode mode) override
	{
		return seekoff(off_type(pos), std::ios_base::beg, mode);
	}

private:
	int fd_;
	std::string name_;
	long long end_ = 0; ///< where the descriptor stands
	char buf_[65536];
};

/** An input stream on a data file's descriptor, which it owns. */
class data_file_istream : public std::istream
{
public:
	data_file_istream(int fd, const std::string& name) : std::istream(nullptr), buf_(fd, name) { rdbuf(&buf_); }

private:
	data_file_buffer buf_;
};

/** A stream that has failed, as on a file that cannot be read. */
std::istream* failed_istream()
{
	auto* s = new std::istringstream();
	s->setstate(std::ios_base::failbit);
	return s;
}

/**
 * Opens @a path for reading when it is a regular file of at most
 * data_file_bound() bytes: a device, a pipe or a directory would never end or
 * never start, and no honest data file comes near the bound. -1 when it
 * cannot be opened (errno tells); -2 when it is there but refused, with
 * @a refusal saying why.
 */
int open_data_file(const std::string& path, std::string& refusal)
{
	// Not blocking: opening a pipe waits for a writer otherwise.
	const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
	if(fd < 0) {
		return -1;
	}
	struct stat st;
	if(::fstat(fd, &st) != 0) {
		refusal = "The file '" + path + "' cannot be read: " + std::strerror(errno);
	} else if(!S_ISREG(st.st_mode)) {
		refusal = "The file '" + path + "' is not a regular file";
	} else if(st.st_size > data_file_bound()) {
		refusal = "The file '" + path + "' is larger than " + std::to_string(data_file_bound()) + " bytes";
	} else {
		::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
		return fd;
	}
	::close(fd);
	return -2;
}

} // namespace

std::istream* istream_file(const std::string& name, std::string* refusal)
{
	INF_FS << "streaming " << name << " for reading.\n";
	std::string why;
	std::string path = name;
	int fd = -1;
	if(use_data_dir(name)) {
		path = data_dir_variant(name);
		fd = open_data_file(path, why);
		if(fd == -1) {
			INF_FS << "could not open " << name << " for reading.\n";
		}
	}
	if(fd == -1) {
		path = name;
		fd = open_data_file(name, why);
	}
	if(fd == -2) {
		ERR_FS << why << "\n";
		if(refusal != nullptr) {
			*refusal = why;
		}
		return failed_istream();
	}
	if(fd < 0) {
		INF_FS << "streaming " << name << " failed.\n";
		return failed_istream();
	}
	return new data_file_istream(fd, path);
}

std::ostream* ostream_file(const std::string& name)
{
	INF_FS << "streaming " << name << " for writing.\n";
	return new std::ofstream(name, std::ios_base::binary | std::ios_base::trunc);
}

std::size_t read_chunk(std::istream& in, char* buf, std::size_t size)
{
	if(in.fail()) {
		return 0;
	}
	// The buffer itself: the stream would only set a flag where its buffer tells why it broke off.
	try {
		const std::streamsize n = in.rdbuf()->sgetn(buf, static_cast<std::streamsize>(size));
		if(n <= 0) {
			in.setstate(std::ios_base::eofbit);
			return 0;
		}
		return static_cast<std::size_t>(n);
	} catch(const io_exception&) {
		try {
			in.setstate(std::ios_base::badbit);
		} catch(const std::ios_base::failure&) {
			// The stream's own exception mask: the reason passed on says more.
		}
		throw;
	}
}

std::optional<std::string> read_data_file(const std::string& name, std::string* refusal)
{
	std::string why;
	scoped_istream in = istream_file(name, &why);
	std::optional<std::string> res;
	if(in->good()) {
		res.emplace();
		char buf[65536];
		try {
			while(const std::size_t n = read_chunk(*in, buf, sizeof buf)) {
				res->append(buf, n);
			}
		} catch(const io_exception& e) {
			why = e.what();
			res.reset();
		}
	}
	if(refusal != nullptr && !why.empty()) {
		*refusal = why;
	}
	return res;
}

std::string read_file(const std::string& name)
{
	return read_data_file(name).value_or(std::string());
}

namespace {

/** The file a write to @a name replaces: what a symbolic link points at, not the link. */
std::string replaced_file(const std::string& name)
{
	struct stat st;
	if(::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
		if(char* real = ::realpath(name.c_str(), nullptr)) {
			std::string res = real;
			std::free(real);
			return res;
		}
	}
	return name;
}

} // namespace

class atomic_ostream::file_buffer : public std::streambuf
{
public:
	explicit file_buffer(int fd) : fd_(fd) { setp(buf_, buf_ + sizeof buf_); }
	~file_buffer() override { close(); }
	file_buffer(const file_buffer&) = delete;
	file_buffer& operator=(const file_buffer&) = delete;

	bool ok() const { return ok_; }
	bool is_open() const { return fd_ >= 0; }

	/** Hands over the buffer, syncs and closes; false when anything failed since the start. */
	bool finish()
	{
		drain();
		if(fd_ >= 0 && ok_ && ::fsync(fd_) != 0) {
			ok_ = false;
		}
		if(!close()) {
			ok_ = false;
		}
		return ok_;
	}

	bool close()
	{
		if(fd_ < 0) {
			return true;
		}
		const bool closed = ::close(fd_) == 0;
		fd_ = -1;
		return closed;
	}

protected:
	int_type overflow(int_type ch) override
	{
		if(!drain()) {
			return traits_type::eof();
		}
		if(!traits_type::eq_int_type(ch, traits_type::eof())) {
			*pptr() = traits_type::to_char_type(ch);
			pbump(1);
		}
		return traits_type::not_eof(ch);
	}

	int sync() override { return drain() ? 0 : -1; }

	std::streamsize xsputn(const char* s, std::streamsize n) override
	{
		if(n >= static_cast<std::streamsize>(sizeof buf_)) {
			// Large blocks go straight to the file.
			if(!drain() || !write_all(s, static_cast<std::size_t>(n))) {
				return 0;
			}
			return n;
		}
		return std::streambuf::xsputn(s, n);
	}

private:
	bool drain()
	{
		const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
		setp(buf_, buf_ + sizeof buf_);
		return n == 0 ? ok_ : write_all(buf_, n);
	}

	bool write_all(const char* data, std::size_t size)
	{
		if(fd_ < 0) {
			ok_ = false;
		}
		for(std::size_t pos = 0; ok_ && pos < size;) {
			const ssize_t n = ::write(fd_, data + pos, size - pos);
			if(n < 0 && errno == EINTR) {
				continue;
			}
			if(n <= 0) {
				ok_ = false;
				break;
			}
			pos += static_cast<std::size_t>(n);
			written_ += static_cast<std::uint64_t>(n);
		}
		start_writeback();
		return ok_;
	}

	/**
	 * Hands every full stretch written so far to the disk without waiting,
	 * so that the disk works while the rest is produced and the final sync
	 * waits only for the tail (a large save otherwise waits for all of it).
	 */
	void start_writeback()
	{
#if defined(__linux__)
		constexpr std::uint64_t stretch = 1 << 20;
		if(ok_ && written_ - flushed_ >= stretch) {
			const std::uint64_t end = written_ - written_ % stretch;
			::sync_file_range(fd_, static_cast<off_t>(flushed_), static_cast<off_t>(end - flushed_),
				SYNC_FILE_RANGE_WRITE);
			flushed_ = end;
		}
#endif
	}

	int fd_;
	bool ok_ = true;
	std::uint64_t written_ = 0; ///< bytes handed to the file
	std::uint64_t flushed_ = 0; ///< bytes whose writeback has been started
	char buf_[65536];
};

atomic_ostream::atomic_ostream(const std::string& name)
	: std::ostream(nullptr), name_(name), target_(replaced_file(name))
{
	static std::atomic<unsigned> counter{0};
	int fd = -1;
	for(int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
		// A hidden name, so that listings never show a temporary left by a crash.
		temp_ = directory_name(target_) + "." + file_name(target_) + ".tmp" + std::to_string(::getpid()) + "."
				+ std::to_string(counter++);
		fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
		if(fd < 0 && errno != EEXIST) {
			break;
		}
	}
	if(fd < 0) {
		ERR_FS << "could not open a temporary file for " << name << "\n";
		temp_.clear();
		setstate(std::ios_base::failbit);
		return;
	}
	INF_FS << "streaming " << name << " for writing.\n";

	// Keep the permissions of the file being replaced.
	struct stat old_st;
	if(::stat(target_.c_str(), &old_st) == 0 && S_ISREG(old_st.st_mode)) {
		::fchmod(fd, old_st.st_mode & 07777);
	}
	buffer_ = std::make_unique<file_buffer>(fd);
	rdbuf(buffer_.get());
}

atomic_ostream::~atomic_ostream()
{
	if(buffer_ && buffer_->is_open()) {
		buffer_->close();
		::unlink(temp_.c_str());
	}
}

bool atomic_ostream::is_open() const
{
	return buffer_ && buffer_->is_open();
}

bool atomic_ostream::ok() const
{
	return buffer_ && buffer_->ok() && !bad();
}

void atomic_ostream::commit()
{
	if(!is_open()) {
		throw io_exception("Could not open file for writing: '" + name_ + "'");
	}
	const bool written = !bad() && buffer_->finish();
	if(!written || ::rename(temp_.c_str(), target_.c_str()) != 0) {
		::unlink(temp_.c_str());
		setstate(std::ios_base::badbit);
		throw io_exception("Error writing to file: '" + name_ + "'");
	}
}

void write_file(const std::string& name, const std::string& data)
{
	// A crash or a full disk leaves either the old file or the new one, never a part of one.
	atomic_ostream out(name);
	if(!out.is_open()) {
		throw io_exception("Could not open file for writing: '" + name + "'");
	}
	out.write(data.data(), static_cast<std::streamsize>(data.size()));
	out.commit();
}

namespace {

void list_directory(const std::string& directory, std::vector<std::string>* files, std::vector<std::string>* dirs,
	listing_form form, listing_filter filter, listing_order order)
{
	struct stat st;
	if(order == main_cfg_rules) {
		INF_FS << "searching _main.cfg in directory " << directory << "\n";
		const std::string maincfg = join_path(directory, "_main.cfg");
		if(::stat(maincfg.c_str(), &st) == 0) {
			INF_FS << "_main.cfg found : " << maincfg << "\n";
			if(files != nullptr) {
				files->push_back(form == bare_names ? "_main.cfg" : maincfg);
			}
			return;
		}
	}

	DIR* dir = opendir(directory.c_str());
	if(dir == nullptr) {
		return;
	}

	while(const dirent* entry = readdir(dir)) {
		const std::string basename = entry->d_name;
		if(basename.empty() || basename[0] == '.') {
			continue;
		}
		const std::string fullname = join_path(directory, basename);
		if(::stat(fullname.c_str(), &st) != 0) {
			continue;
		}
		if(S_ISREG(st.st_mode)) {
			if(files != nullptr) {
				files->push_back(form == bare_names ? basename : fullname);
			}
		} else if(S_ISDIR(st.st_mode)) {
			if(filter == omit_media_dirs && (basename == "images" || basename == "sounds")) {
				continue;
			}
			struct stat main_st;
			const std::string maincfg = fullname + "/_main.cfg";
			if(order == main_cfg_rules && ::stat(maincfg.c_str(), &main_st) == 0 && S_ISREG(main_st.st_mode)) {
				INF_FS << "_main.cfg found : ";
				if(files != nullptr) {
					files->push_back(form == bare_names ? basename + "/_main.cfg" : maincfg);
					INF_FS << files->back() << "\n";
				} else {
					INF_FS << fullname << "/" << "_main.cfg" << " not used now but skip the directory \n";
				}
			} else if(dirs != nullptr) {
				dirs->push_back(form == bare_names ? basename : fullname);
			}
		}
	}
	closedir(dir);

	if(files != nullptr) {
		std::sort(files->begin(), files->end());
	}
	if(dirs != nullptr) {
		std::sort(dirs->begin(), dirs->end());
	}

	if(files != nullptr && order == main_cfg_rules) {
		static const std::string final_cfg = "_final.cfg";
		for(auto it = files->begin(); it != files->end(); ++it) {
			if(it->size() >= final_cfg.size() && it->compare(it->size() - final_cfg.size(), final_cfg.size(), final_cfg) == 0) {
				std::rotate(it, it + 1, files->end());
				break;
			}
		}
	}
}

} // namespace

void get_files_in_dir(const std::string& directory, std::vector<std::string>* files, std::vector<std::string>* dirs,
	listing_form form, listing_filter filter, listing_order order)
{
	if(use_data_dir(directory) && is_directory(data_dir_variant(directory))) {
		list_directory(data_dir_variant(directory), files, dirs, form, filter, order);
	} else {
		list_directory(directory, files, dirs, form, filter, order);
	}
}

bool visited_files::count()
{
	if(stopped_ || ++entries_ > max_entries_) {
		stopped_ = true;
		return false;
	}
	return true;
}

bool visited_files::first_visit(dev_t device, ino_t inode)
{
	return count() && seen_.emplace(device, inode).second;
}

bool visited_files::first_visit(const std::string& path)
{
	struct stat st;
	if(::stat(path.c_str(), &st) == -1) {
		// A broken link is no second name of anything met; counted, so a folder of them stops too.
		return count();
	}
	return first_visit(st.st_dev, st.st_ino);
}

bool delete_directory(const std::string& path)
{
	bool ret = true;

	// Classified by lstat: a symbolic link is removed as an entry of its own
	// and never followed, so nothing outside the tree is touched. Hidden
	// entries are removed too, or the directory could not be.
	struct stat st;
	if(::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
		std::vector<std::string> files, dirs;
		if(DIR* dir = opendir(path.c_str())) {
			while(const dirent* entry = readdir(dir)) {
				const std::string basename = entry->d_name;
				if(basename == "." || basename == "..") {
					continue;
				}
				const std::string fullname = join_path(path, basename);
				struct stat est;
				if(::lstat(fullname.c_str(), &est) == 0 && S_ISDIR(est.st_mode)) {
					dirs.push_back(fullname);
				} else {
					files.push_back(fullname);
				}
			}
			closedir(dir);
		}
		std::sort(files.begin(), files.end());
		std::sort(dirs.begin(), dirs.end());

		for(const std::string& f : files) {
			if(::unlink(f.c_str()) != 0) {
				INF_FS << "remove(" << f << "): " << system_error_text(errno) << "\n";
				ret = false;
			}
		}
		for(const std::string& d : dirs) {
			if(!delete_directory(d)) {
				ret = false;
			}
		}
		if(::rmdir(path.c_str()) != 0) {
			INF_FS << "remove(" << path << "): " << system_error_text(errno) << "\n";
			return false;
		}
		return ret;
	}

	if(::unlink(path.c_str()) != 0) {
		INF_FS << "remove(" << path << "): " << system_error_text(errno) << "\n";
		return false;
	}
	return ret;
}

std::string next_numbered_file(const std::string& dir, unsigned int maximum)
{
	std::vector<std::string> files;
	get_files_in_dir(dir, &files, nullptr, bare_names, keep_all_dirs, sorted_only);

	// Only our own numbered files count, in numeric order (a nine-digit name
	// comes after every eight-digit one).
	std::vector<std::pair<long long, std::string>> numbered;
	for(const std::string& f : files) {
		if(is_own_numbered_name(f)) {
			numbered.emplace_back(std::stoll(f), f);
		}
	}
	std::sort(numbered.begin(), numbered.end());

	long long next = 1;
	if(!numbered.empty()) {
		next = numbered.back().first + 1;
	}
	if(next > INT_MAX) {
		ERR_FS << "no numbered file name left in directory " << dir << "\n";
		return "";
	}

	if(maximum != 0 && numbered.size() > maximum) {
		const std::size_t excess = numbered.size() - maximum;
		for(std::size_t i = 0; i < excess; ++i) {
			delete_directory(dir + "/" + numbered[i].second);
		}
	}

	std::string number = std::to_string(next);
	if(number.size() < 8) {
		number.insert(0, 8 - number.size(), '0');
	}
	return dir + "/" + number;
}

bool is_numbered_file_name(const std::string& name)
{
	return is_own_numbered_name(name);
}

bool has_parent_component(const std::string& name)
{
	std::string::size_type start = 0;
	for(;;) {
		const std::string::size_type end = name.find_first_of("/\\", start);
		if(name.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0) {
			return true;
		}
		if(end == std::string::npos) {
			return false;
		}
		start = end + 1;
	}
}

std::string find_map_file(const std::string& name)
{
	// Map names come from scenario data, downloaded add-ons included: keep them
	// inside the map folders.
	if(name.empty() || name[0] == '/' || name.find('\0') != std::string::npos) {
		return "";
	}
	if(has_parent_component(name)) {
		ERR_FS << "map name '" << name << "' leaves the map folders\n";
		return "";
	}

	std::string res = read_file("data/maps/" + name);
	if(res.empty()) {
		res = read_file(get_user_data_dir() + "/data/maps/" + name);
	}
	if(res.empty()) {
		res = read_file(get_user_data_dir() + "/editor/maps/" + name);
	}
	return res;
}
