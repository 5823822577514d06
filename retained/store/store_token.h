#pragma once

namespace vuro {

// The identity of one retained resource store. It carries no data: two tokens denote the same store
// exactly when they are the same object. The store holds its token in shared ownership and so does
// every handle prepared against it, so a token outlives its store while a handle still refers to it.
class store_token {
  public:
    virtual ~store_token() = default;
};

} // namespace vuro
