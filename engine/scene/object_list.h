// TList: the engine's ordered object list.
//
// An insertion-ordered, doubly-linked list of shared object references. Every engine-wide list and
// every render list is one of these.
//
// Iteration runs front to back and tolerates removal of any element while it runs: a removed link
// is marked, unlinked from its neighbours but keeps its forward pointer, so an iterator standing on
// it (or reaching it) moves on to the element's former successor and skips removed links on the
// way. Iterators yield references by value, so the body of a loop may free the element it holds.
//
// Ownership: links own their successor and the list owns the first link; back pointers are plain
// pointers, so there is no ownership cycle. Chains are released link by link, never by recursion,
// whatever their length (also a run of removed links kept alive by one held link).
//
// A link belongs to one list: handing a link of another list (or a removed one) to the insert and
// remove operations does nothing and writes one debug-log line.
//
// Steady state: Clear keeps the links nobody else holds and AddLast/AddFirst/Insert reuse them, so
// a list rebuilt every frame stops allocating once it has reached its size.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/console.h"

namespace tessel {

template <typename T>
class TList {
 public:
  using Ref = std::shared_ptr<T>;

  class Link {
   public:
    Link() = default;
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;
    ~Link() {
      // Unwind the successors this link alone keeps alive iteratively, so a long chain cannot
      // exhaust the stack.
      std::shared_ptr<Link> next = std::move(next_);
      while (next && next.use_count() == 1) next = std::move(next->next_);
    }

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
    const TList* owner_ = nullptr;  // null once removed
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
    head_->owner_ = this;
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

  // Calls visit(T*) for every element front to back (null for a Null element), without taking a
  // reference to any link or element: for loops run every frame over long lists. visit must not
  // change the list.
  template <typename Visit>
  void ForEachRaw(Visit&& visit) const {
    for (const Link* link = head_->next_.get(); link; link = link->next_.get()) {
      visit(link->value_.get());
    }
  }
  // The first element, without taking a reference; null when the list is empty.
  T* FirstRaw() const {
    const Link* link = head_->next_.get();
    return link ? link->value_.get() : nullptr;
  }

  LinkRef AddLast(Ref value) { return InsertAfter(tail_, std::move(value)); }
  LinkRef AddFirst(Ref value) { return InsertAfter(head_.get(), std::move(value)); }

  // Insert next to a live link of this list; null (and nothing inserted) for any other link.
  LinkRef InsertBeforeLink(Ref value, const LinkRef& link) {
    if (!Owns(link, "InsertBeforeLink")) return nullptr;
    return InsertAfter(link->prev_, std::move(value));
  }
  LinkRef InsertAfterLink(Ref value, const LinkRef& link) {
    if (!Owns(link, "InsertAfterLink")) return nullptr;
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

  // Removes a live link of this list; false for a null, removed or foreign link.
  bool RemoveLink(const LinkRef& link) {
    if (!link) return false;
    if (link->removed_) return false;  // removing twice is harmless
    if (!Owns(link, "RemoveLink")) return false;
    Link* prev = link->prev_;
    prev->next_ = link->next_;
    if (link->next_) {
      link->next_->prev_ = prev;
    } else {
      tail_ = prev;
    }
    link->removed_ = true;
    link->prev_ = nullptr;
    link->owner_ = nullptr;
    link->value_.reset();
    --count_;
    return true;
  }

  void Clear() {
    LinkRef link = std::move(head_->next_);
    while (link) {
      link->removed_ = true;
      link->prev_ = nullptr;
      link->owner_ = nullptr;
      link->value_.reset();
      LinkRef next = std::move(link->next_);
      // Only this walk holds it: nobody can observe the link again, so it may be reused.
      if (link.use_count() == 1) spare_.push_back(std::move(link));
      link = std::move(next);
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

  bool Owns(const LinkRef& link, const char* operation) const {
    if (link && link->owner_ == this && !link->head_) return true;
    platform::DebugLog(std::string("TList::") + operation +
                       ": the link is not a live link of this list; nothing done");
    return false;
  }

  LinkRef TakeLink(Ref value) {
    if (spare_.empty()) return NewLink(std::move(value));
    LinkRef link = std::move(spare_.back());
    spare_.pop_back();
    link->removed_ = false;
    link->value_ = std::move(value);
    return link;
  }

  LinkRef InsertAfter(Link* prev, Ref value) {
    LinkRef link = TakeLink(std::move(value));
    link->owner_ = this;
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
  std::vector<LinkRef> spare_;  // links released by Clear, reused by the next insertions
};

}  // namespace tessel
