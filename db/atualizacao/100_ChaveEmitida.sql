/* The moment a key was first recorded, which for a document issued offline is its signing: what
   waits to be sent is dated from its issue, not from the opening of its sale. Keys recorded before
   have none (their sale's time stands in). */
ALTER TABLE NFE_CHAVES ADD EMITIDA TIMESTAMP DEFAULT CURRENT_TIMESTAMP;
