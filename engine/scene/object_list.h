// TList: the engine's ordered object list.
//
// An insertion-ordered, doubly-linked list of shared object references. Every engine-wide list and
// every render list is one of these.
//
// Iteration runs front to back and tolerates removal of any element while it runs: a removed link
// is marked, unlinked from its neighbours but keeps its forward pointer, so an iterator standing on
// it (or reaching it) moves on to the element's former successor and skips removed links on the way.
// Iterators yield references by value, so the body of a loop may free the element it holds.
//
// Ownership: links own their successor and the list owns the first link; back pointers are plain
// pointers, so there is no ownership cycle. Clearing releases the chain link by link, never by
// recursion, whatever the list's length.
#pragma once

#include <cstddef>
#include <memory>

namespace tessel {

template <typename T>
class TList {
 public:
  using Ref = std::shared_ptr<T>;

  class Link {
   public:
    const Ref& Value() const { return value_; }
    // The neighbouring live links, or null at either end.
    std::shared_ptr<Link> NextLink() const {
      std::shared_ptr<Link> link = next_;
      while (link && link->removed_) link = link->next_;
      return link;
    }
    std::shared_ptr<Link> PrevLink() const {
      if (removed_ || !prev_ || prev_->head_) return nullptr;
      return prev_->shared_from_this_link();
    }
    bool Removed() const { return removed_; }

   private:
    friend class TList;
    std::shared_ptr<Link> shared_from_this_link() const { return self_.lock(); }

    Ref value_;
    std::shared_ptr<Link> next_;
    Link* prev_ = nullptr;
    std::weak_ptr<Link> self_;
    bool removed_ = false;
    bool head_ = false;
  };
  using LinkRef = std::shared_ptr<Link>;

  class Iterator {
   public:
    explicit Iterator(LinkRef link) : link_(std::move(link)) { SkipRemoved(); }
    Ref operator*() const { return link_->value_; }
    Iterator& operator++() {
      link_ = link_->next_;
      SkipRemoved();
      return *this;
    }
    bool operator==(const Iterator& other) const { return link_ == other.link_; }
    bool operator!=(const Iterator& other) const { return link_ != other.link_; }
    const LinkRef& link() const { return link_; }

   private:
    void SkipRemoved() {
      while (link_ && link_->removed_) link_ = link_->next_;
    }
    LinkRef link_;
  };

  TList() : head_(NewLink(nullptr)) {
    head_->head_ = true;
    tail_ = head_.get();
  }
  ~TList() { Clear(); }
  TList(const TList&) = delete;
  TList& operator=(const TList&) = delete;

  Iterator begin() const { return Iterator(head_->next_); }
  Iterator end() const { return Iterator(nullptr); }

  bool IsEmpty() const { return count_ == 0; }
  size_t Count() const { return count_; }

  LinkRef FirstLink() const { return head_->NextLink(); }
  LinkRef LastLink() const { return tail_->head_ ? nullptr : tail_->shared_from_this_link(); }
  Ref First() const { return count_ ? head_->NextLink()->value_ : nullptr; }
  Ref Last() const { return count_ ? tail_->value_ : nullptr; }

  LinkRef AddLast(Ref value) { return InsertAfter(tail_, std::move(value)); }
  LinkRef AddFirst(Ref value) { return InsertAfter(head_.get(), std::move(value)); }

  // Insert next to a live link of this list; null (and nothing inserted) for a removed or null link.
  LinkRef InsertBeforeLink(Ref value, const LinkRef& link) {
    if (!link || link->removed_ || link->head_) return nullptr;
    return InsertAfter(link->prev_, std::move(value));
  }
  LinkRef InsertAfterLink(Ref value, const LinkRef& link) {
    if (!link || link->removed_ || link->head_) return nullptr;
    return InsertAfter(link.get(), std::move(value));
  }

  // The first link holding `value`, or null.
  LinkRef FindLink(const Ref& value) const {
    for (Link* link = head_->next_.get(); link; link = link->next_.get()) {
      if (link->value_ == value) return link->shared_from_this_link();
    }
    return nullptr;
  }
  bool Contains(const Ref& value) const { return FindLink(value) != nullptr; }

  // Removes the first occurrence of `value`; false when it is not in the list.
  bool Remove(const Ref& value) { return RemoveLink(FindLink(value)); }

  // Removes a live link of this list; false for a null or already removed link.
  bool RemoveLink(const LinkRef& link) {
    if (!link || link->removed_ || link->head_) return false;
    Link* prev = link->prev_;
    prev->next_ = link->next_;
    if (link->next_) {
      link->next_->prev_ = prev;
    } else {
      tail_ = prev;
    }
    link->removed_ = true;
    link->prev_ = nullptr;
    link->value_.reset();
    --count_;
    return true;
  }

  void Clear() {
    LinkRef link = std::move(head_->next_);
    while (link) {
      link->removed_ = true;
      link->prev_ = nullptr;
      link->value_.reset();
      link = std::move(link->next_);
    }
    tail_ = head_.get();
    count_ = 0;
  }

 private:
  static LinkRef NewLink(Ref value) {
    auto link = std::make_shared<Link>();
    link->value_ = std::move(value);
    link->self_ = link;
    return link;
  }

  LinkRef InsertAfter(Link* prev, Ref value) {
    LinkRef link = NewLink(std::move(value));
    link->prev_ = prev;
    link->next_ = std::move(prev->next_);
    if (link->next_) {
      link->next_->prev_ = link.get();
    } else {
      tail_ = link.get();
    }
    prev->next_ = link;
    ++count_;
    return link;
  }

  LinkRef head_;
  Link* tail_ = nullptr;
  size_t count_ = 0;
};

}  // namespace tessel
