// Seed data of the test server: a readable text file of users, groups, sites, commits and worklists.
#include "tests/server/seed_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Splits a line into words; the reason when the line cannot be split.
std::string split_words(const std::string &line, std::vector<std::string> *words)
{
  std::string word;
  bool in_word = false;
  bool quoted = false;
  for ( size_t i = 0; i < line.size(); ++i )
  {
    const char c = line[i];
    if ( quoted )
    {
      // next is 0 at the line's end, so a backslash ending a quoted line is kept literally.
      const char next = i + 1 < line.size() ? line[i + 1] : 0;
      if ( c == '\\' && (next == '"' || next == '\\') )
        word += line[++i];
      else if ( c == '\\' && (next == 'n' || next == 't') )
      {
        word += next == 'n' ? '\n' : '\t';
        ++i;
      }
      else if ( c == '\\' && next == 'x' )
      {
        unsigned byte = 0;
        const char *digits = line.data() + i + 2;
        // end is capped at the line's end, so \x with fewer than two characters after it fails the
        // length check. "\x4g" fails because from_chars stops before the g.
        const char *end = line.data() + std::min(i + 4, line.size());
        const auto [stop, failure] = std::from_chars(digits, end, byte, 16);
        if ( end - digits != 2 || failure != std::errc() || stop != end )
          return "\\x needs two hexadecimal digits";
        word += char(byte);
        // Together with the loop's own increment, this skips the x and both digits.
        i += 3;
      }
      else if ( c == '"' )
        quoted = false;
      else
        word += c;
    }
    else if ( c == '"' )
    {
      quoted = true;
      in_word = true;
    }
    else if ( c == ' ' || c == '\t' || c == '\r' )
    {
      if ( in_word )
        words->push_back(std::move(word));
      word.clear();
      in_word = false;
    }
    else
    {
      word += c;
      in_word = true;
    }
  }
  if ( in_word )
    words->push_back(std::move(word));
  // An open quote fails the whole line, even though the words so far were collected.
  return quoted ? "unterminated quote" : "";
}

// 1 gives "1 word" and 3 gives "3 words", for the count messages.
std::string count_words(size_t n)
{
  return std::to_string(n) + (n == 1 ? " word" : " words");
}

using words_t = std::vector<std::string>;

// Applies the entries of a seed to a repository, refusing what names nothing or would silently replace.
class seed_loader_t
{
public:
  seed_loader_t(server_repository_t &repository, const std::string &site_root_base)
    : repository_(repository), site_root_base_(site_root_base)
  {
  }

  // Applies one entry; the reason when it is refused.
  std::string apply(const words_t &w)
  {
    // w is never empty here, because load_seed_text skips empty lines.
    constexpr size_t any_number = SIZE_MAX;
    static constexpr entry_form_t entry_forms[] = {
      {"user", 2, any_number, "LOGIN PASSWORD [admin] [name=TEXT] [email=TEXT]", &seed_loader_t::user},
      {"group", 1, any_number, "NAME [MEMBER...]", &seed_loader_t::group},
      {"site", 4, 4, "NAME USER ROOT HOST", &seed_loader_t::site},
      {"commit", 4, any_number, "USER SITE DESCRIPTION PATH=CONTENT...", &seed_loader_t::commit},
      {"worklist", 3, 3, "USER SITE DESCRIPTION", &seed_loader_t::worklist},
      {"sync", 2, any_number, "SITE PATTERN...", &seed_loader_t::sync},
      {"edit", 4, any_number, "USER SITE WORKLIST PATH...", &seed_loader_t::edit},
      {"permission", 3, 3, "WHO PATTERN NUMBER", &seed_loader_t::permission},
      {"filter", 1, any_number, "SITE LINE...", &seed_loader_t::filter},
    };
    for ( const entry_form_t &form : entry_forms )
    {
      if ( w[0] != form.kind )
        continue;
      const size_t given = w.size() - 1;
      // Counts the words after the kind: "site a b c" gives 3, below least 4, so the result is
      // "site expects NAME USER ROOT HOST, found 3 words".
      if ( given < form.least || given > form.most )
        return w[0] + " expects " + form.words + ", found " + count_words(given);
      return (this->*form.apply)(w);
    }
    return "unknown entry " + w[0] + " (user, group, site, commit, worklist, sync, edit, permission or filter)";
  }

private:
  // An entry kind: the words it takes after its own, and what applies it.
  struct entry_form_t
  {
    const char *kind;
    size_t least;
    size_t most;
    const char *words;
    std::string (seed_loader_t::*apply)(const words_t &);
  };

  std::string known_user(const std::string &login) const
  {
    return repository_.has_user(login) ? "" : "no user " + login;
  }
  std::string known_site(const std::string &name) const { return repository_.has_site(name) ? "" : "no site " + name; }
  // The first of the two that does not exist.
  std::string user_and_site(const std::string &login, const std::string &site) const
  {
    std::string reason = known_user(login);
    return reason.empty() ? known_site(site) : reason;
  }
  // The number a word writes in decimal, or the reason "WHAT is decimal".
  static std::string decimal(const std::string &word, const char *what, int32_t *number)
  {
    // from_chars must consume the whole word, so "12x", an empty word or a value beyond int32_t is
    // refused. A leading minus sign is accepted.
    const char *end = word.data() + word.size();
    const auto [stop, failure] = std::from_chars(word.data(), end, *number);
    return word.empty() || failure != std::errc() || stop != end ? std::string(what) + " is decimal" : "";
  }
  static std::string server_path(const std::string &path)
  {
    return path.starts_with("//") ? "" : "path " + path + " does not start with //";
  }

  std::string user(const words_t &w)
  {
    if ( repository_.has_user(w[1]) )
      return "duplicate user " + w[1];
    bool admin = false;
    std::string name;
    std::string email;
    // Options may come in any order. A later name= or email= replaces an earlier one, and only the
    // exact word admin sets the flag.
    for ( size_t i = 3; i < w.size(); ++i )
    {
      if ( w[i] == "admin" )
        admin = true;
      else if ( w[i].starts_with("name=") )
        name = w[i].substr(5);
      else if ( w[i].starts_with("email=") )
        email = w[i].substr(6);
      else
        return "unknown user option " + w[i];
    }
    repository_.add_user(w[1], w[2], admin, name, email);
    return "";
  }

  std::string group(const words_t &w)
  {
    if ( repository_.has_group(w[1]) )
      return "duplicate group " + w[1];
    // Every member is checked before the group is added, so a refused entry adds nothing.
    for ( size_t i = 2; i < w.size(); ++i )
      if ( !repository_.has_user(w[i]) )
        return "group " + w[1] + ": no user " + w[i];
    repository_.add_group(w[1], std::vector<std::string>(w.begin() + 2, w.end()));
    return "";
  }

  std::string site(const words_t &w)
  {
    if ( repository_.has_site(w[1]) )
      return "duplicate site " + w[1];
    if ( std::string reason = known_user(w[2]); !reason.empty() )
      return reason;
    // A relative root is placed under site_root_base_, made absolute and normalized, and its
    // directories are created. An absolute root is used as given and not created. With base /tmp/s
    // and root a/ the site root becomes /tmp/s/a.
    std::string root = w[3];
    if ( !root.starts_with('/') )
    {
      std::error_code failure;
      const fs::path placed = fs::absolute(fs::path(site_root_base_) / root, failure).lexically_normal();
      if ( !failure )
        fs::create_directories(placed, failure);
      if ( failure )
        return "cannot make the site root " + root + " under " + site_root_base_ + ": " + failure.message();
      root = placed.string();
      // The size check keeps a root of / intact.
      if ( root.size() > 1 && root.ends_with('/') )
        root.pop_back();
    }
    repository_.add_site(w[1], w[2], root, w[4]);
    return "";
  }

  std::string commit(const words_t &w)
  {
    if ( std::string reason = user_and_site(w[1], w[2]); !reason.empty() )
      return reason;
    std::vector<std::pair<std::string, std::string>> files;
    // Every PATH=CONTENT is checked before commit_files, so one bad file commits none. The split
    // is at the first '=', so //a=x=y gives path //a and content x=y, and empty content is
    // allowed.
    for ( size_t i = 4; i < w.size(); ++i )
    {
      const size_t equals = w[i].find('=');
      if ( equals == std::string::npos || equals == 0 )
        return "a committed file is PATH=CONTENT";
      std::string path = w[i].substr(0, equals);
      if ( std::string reason = server_path(path); !reason.empty() )
        return reason;
      files.emplace_back(std::move(path), w[i].substr(equals + 1));
    }
    repository_.commit_files(w[1], w[2], w[3], files);
    return "";
  }

  std::string worklist(const words_t &w)
  {
    std::string reason = user_and_site(w[1], w[2]);
    if ( reason.empty() )
      repository_.add_worklist(w[1], w[2], w[3]);
    return reason;
  }

  std::string sync(const words_t &w)
  {
    if ( std::string reason = known_site(w[1]); !reason.empty() )
      return reason;
    for ( size_t i = 2; i < w.size(); ++i )
    {
      if ( std::string reason = server_path(w[i]); !reason.empty() )
        return reason;
      // Patterns apply in order; those synced before a pattern that matches nothing stay synced.
      if ( repository_.sync_site(w[1], w[i]) == 0 )
        return "no file matches " + w[i];
    }
    return "";
  }

  std::string edit(const words_t &w)
  {
    if ( std::string reason = user_and_site(w[1], w[2]); !reason.empty() )
      return reason;
    int32_t number = 0;
    if ( std::string reason = decimal(w[3], "a worklist number", &number); !reason.empty() )
      return reason;
    const auto worklists = repository_.worklists_of(w[2]);
    const auto numbered = [number](const server_repository_t::worklist_record_t &list) {
      return list.number == number;
    };
    if ( std::none_of(worklists.begin(), worklists.end(), numbered) )
      return "site " + w[2] + " has no worklist " + w[3];
    // Paths open in order, so those opened before a refused path stay open.
    for ( size_t i = 4; i < w.size(); ++i )
    {
      if ( repository_.site_revision(w[2], w[i]) == 0 )
        return "site " + w[2] + " does not hold " + w[i];
      if ( repository_.opened_on_site(w[2], w[i]) )
        return w[i] + " is already opened on site " + w[2];
      repository_.open_for_edit(w[1], w[2], number, w[i]);
    }
    return "";
  }

  std::string filter(const words_t &w)
  {
    std::string reason = known_site(w[1]);
    if ( reason.empty() )
      repository_.set_site_filters(w[1], words_t(w.begin() + 2, w.end()));
    return reason;
  }

  std::string permission(const words_t &w)
  {
    const std::string &who = w[1];
    // The word * is accepted without any lookup.
    if ( who != "*" && !repository_.has_user(who) && !repository_.has_group(who) )
      return "no user or group " + who;
    if ( std::string reason = server_path(w[2]); !reason.empty() )
      return reason;
    int32_t number = 0;
    if ( std::string reason = decimal(w[3], "a permission number", &number); !reason.empty() )
      return reason;
    repository_.add_permission(who, w[2], number);
    return "";
  }

  server_repository_t &repository_;
  const std::string site_root_base_;
};

} // namespace

// Lines are numbered from 1, counting blank and comment lines too. Loading stops at the first
// refused line, and earlier entries stay applied. A refusal reads, for example, "4: no user bob".
bool load_seed_text(server_repository_t &repository, const std::string &text, std::string *error,
                    const std::string &site_root_base)
{
  seed_loader_t loader(repository, site_root_base);
  std::istringstream in(text);
  std::string line;
  for ( int number = 1; std::getline(in, line); ++number )
  {
    std::vector<std::string> words;
    if ( const std::string reason = split_words(line, &words); !reason.empty() )
    {
      *error = std::to_string(number) + ": " + reason;
      return false;
    }
    // A line counts as a comment only when its first word, after splitting, starts with '#'. A
    // commented line with an open quote therefore still fails.
    if ( words.empty() || words[0].starts_with("#") )
      continue;
    const std::string reason = loader.apply(words);
    if ( !reason.empty() )
    {
      *error = std::to_string(number) + ": " + reason;
      return false;
    }
  }
  return true;
}

bool load_seed_file(server_repository_t &repository, const std::string &path, std::string *error,
                    const std::string &site_root_base)
{
  std::error_code failure;
  // A folder is refused before opening, since opening a folder as a stream need not fail.
  if ( fs::is_directory(path, failure) )
  {
    *error = path + ": a folder, not a seed file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if ( !in )
  {
    *error = path + ": cannot read: " + std::strerror(errno);
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if ( load_seed_text(repository, text.str(), error, site_root_base) )
    return true;
  *error = path + ":" + *error;
  return false;
}
