// The system calls of sys.h, declared without a namespace: sys.h includes
// them into namespace sys, and the tests' faulty twin once more into the
// namespace of the real calls that it wraps. Types are sys's.
// (No include guard: it is meant to be included once per namespace.)

// Files.
int open_read(const char* path);             // never blocks on a fifo
int open_read_write(const char* path);       // never creates
int create_exclusive(const char* path);      // read-write; fails when the name exists
int close(int fd);
long read(int fd, void* buf, std::size_t n); // bytes read, 0 at the end of the file
long read_at(int fd, void* buf, std::size_t n, std::uint64_t offset); // positioned; the offset stays
long write(int fd, const void* buf, std::size_t n);
bool seek(int fd, std::uint64_t offset);     // absolute
bool truncate(int fd, std::uint64_t length);
bool sync(int fd);
bool status_of(int fd, sys::file_status& out);
bool status_of_path(const char* path, sys::file_status& out);      // follows links
bool link_exists(const char* path);          // the entry itself; a dangling link counts
bool remove(const char* path);
bool link(const char* from, const char* to);   // a second name; fails when to exists
bool rename(const char* from, const char* to); // replaces to
bool sync_dir(const char* path);               // the directory's entries on disk

// Advisory write lock on byte 0 of a file; false with EAGAIN when another
// process holds it.
bool try_lock_first_byte(int fd);

// Directories, in the order the system lists them.
void* open_dir(const char* path);
// 1 with an entry, 0 at the end, -1 on failure.
int read_dir(void* dir, std::string& name, sys::entry_type& type);
bool status_in_dir(void* dir, const char* name, sys::file_status& out); // follows links
void close_dir(void* dir);

bool change_dir(const char* path);
bool current_dir(std::string& out);          // any length
bool canonical_path(const char* path, std::string& out); // links, "." and ".." resolved

// Clock and environment.
std::int64_t monotonic_ns();
std::time_t wall_clock();
bool local_time(std::time_t t, std::tm& out);
void sleep_ms(int ms);
const char* environment(const char* name);

// Character conversion to UTF-8 (iconv): a converter from a charset by its
// iconv name, null when it cannot be opened; a step of a conversion as
// iconv takes it (the pointers and counts move on; -1 with errno on a byte
// it cannot take, E2BIG when out is full); back to the initial state; close.
void* open_converter(const char* from_charset);
std::size_t convert(void* converter, char** in, std::size_t* in_left, char** out, std::size_t* out_left);
void reset_converter(void* converter);
void close_converter(void* converter);

// The case of letters in any script, as the C library's wide-character
// functions give it under the C.UTF-8 locale: the locale (null when it
// cannot be loaded), the Unicode simple lower-case mapping of one code point
// under it, and its release.
void* open_text_locale();
std::uint32_t lower_code_point(void* locale, std::uint32_t code_point);
void free_text_locale(void* locale);
// The read-ahead's own calls, made only from its threads: a hint that the
// bytes will be read soon (the system may bring them into its cache without
// the caller waiting; false when it refuses), whether a byte is in the
// system's cache already (false when it is not, or the system cannot say),
// a thread of the process that runs run(arg) on a small stack (false when
// none can be started; its id is out), the wait for its end, and a lower
// priority for the calling thread, so that the run's own thread comes first
// where cores are few.
bool hint_read(int fd, std::uint64_t offset, std::uint64_t n);
bool is_cached(int fd, std::uint64_t offset); // the byte there, without waiting for the disk
bool start_thread(sys::thread_id& out, void (*run)(void*), void* arg);
void join_thread(sys::thread_id thread);
void lower_thread_priority();

// Standard output, and standard error for warnings.
long write_stdout(const void* buf, std::size_t n);
long write_stderr(const void* buf, std::size_t n);
bool stdout_is_terminal();
std::string locale_codeset();                // of the user's locale

