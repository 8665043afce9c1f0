// filled by the verb roots
