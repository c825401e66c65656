// The common part of open files: digest, progress and recording the digest.
#include "repo/fs_file_base_p.h"

#include "core/file_ops.h"
#include "core/internal_error.h"
#include "repo/abstract_fs.h"
#include "repo/arkive_progressor.h"
#include "repo/md5_cache.h"

// The progress sink is fetched from the owner once, here, so every later report of this file goes
// to the sink the owner had at open.
fs_file_base_t::fs_file_base_t(abstract_fs_t *owner, const char *path, uint32_t flags)
  : owner_(owner), progressor_((flags & FS_OPEN_NO_PROGRESS) != 0 ? nullptr : owner->progressor()), path_(path),
    flags_(flags)
{
  if ( (flags_ & FS_OPEN_DIGEST) != 0 )
    md5_init(&digest_);
  if ( progressor_ != nullptr )
    progressor_->set_title(path_.c_str());
}

bool fs_file_base_t::writing() const
{
  return (flags_ & FS_OPEN_WRITE) != 0;
}

int fs_file_base_t::account(const void *bytes, uint64_t count)
{
  if ( (flags_ & FS_OPEN_DIGEST) != 0 )
  {
    md5_update(&digest_, bytes, count);
    // digested_ counts every byte passed, not the distinct ones: reading a 10-byte file whole,
    // then seek(6) and 4 bytes more, gives 14, which no longer matches the size of 10, so
    // record_file_digest records nothing.
    digested_ += count;
  }
  if ( progressor_ == nullptr )
    return 0;
  const int answer = progressor_->progress(progress_add, count);
  // Only an answer of 1 counts as a cancel; any other nonzero answer is passed back but leaves
  // cancelled_ false.
  if ( answer == 1 )
    cancelled_ = true;
  return answer;
}

void fs_file_base_t::record_file_digest(bool commit, const file_info_t *status)
{
  if ( !commit || (flags_ & FS_OPEN_DIGEST) == 0 )
    return;
  md5_cache_t *cache = owner_->checksum_cache();
  // The cache is checked before the cancel test, so a missing cache is an internal error even when
  // the file was cancelled.
  if ( cache == nullptr )
    interr(2598);
  if ( cancelled_ )
    return;
  file_info_t asked;
  if ( status == nullptr )
  {
    if ( owner_->stat(&asked, path_.c_str()) != 0 )
      return;
    status = &asked;
  }
  if ( status->size < 0 || uint64_t(status->size) != digested_ )
    return;
  uint8_t digest[16];
  // The digest is finished only here, after every check has passed.
  md5_final(digest, &digest_);
  cache->record(path_.c_str(), *status, digest);
}
