import { Lexer, type MarkedOptions, type Token, type Tokens } from 'marked';
import { escapeHtml } from './escape';
import { MENTION_ELEMENT } from './mentions';

// Matching emphasis delimiters is quadratic in the parser: a long paragraph of
// unmatched "_a*" takes seconds and freezes the window. Each top-level inline
// run (paragraph, heading, list item text, table cell) gets a work budget that
// grows with its length; a run that uses it up is shown as plain text instead.
// Runs within budget are lexed exactly as before: dense but ordinary Markdown
// (bold words, snake_case code, addresses, links) spends about 3 units a character.
const BASE_BUDGET = 2_000;
const BUDGET_PER_CHAR = 8;

class InlineBudgetExceeded extends Error {}

// Lexing is synchronous and never nested across lexers, so one meter serves all.
const meter = { spent: 0, limit: Number.POSITIVE_INFINITY };

function spend(units: number): void {
  meter.spent += units;
  if (meter.spent > meter.limit) throw new InlineBudgetExceeded();
}

type Cost = (text: string) => number;

/**
 * A rule whose every use is charged to the meter. It wraps the rule rather than
 * subclassing RegExp: a subclass leaves the engine's fast path and runs several
 * times slower. The tokenizer only calls exec and sets lastIndex.
 */
function meteredRule(rule: RegExp, cost: Cost): RegExp {
  const inner = new RegExp(rule.source, rule.flags);
  const wrapper = {
    lastIndex: 0,
    exec(text: string): RegExpExecArray | null {
      spend(cost(text));
      inner.lastIndex = wrapper.lastIndex;
      const match = inner.exec(text);
      wrapper.lastIndex = inner.lastIndex;
      return match;
    },
  };
  return wrapper as unknown as RegExp;
}

// The e-mail address look-aheads of the text and address rules run over every
// character an address may hold ahead of the token before failing; in "_a_a…" or
// "*a*a…" that is the rest of the run, at every token.
const ADDRESS_CHARS = /[A-Za-z0-9.!#$%&'*+/=?_`{|}~-]*/y;

function addressRunAhead(text: string): number {
  ADDRESS_CHARS.lastIndex = 0;
  ADDRESS_CHARS.test(text);
  return 1 + ADDRESS_CHARS.lastIndex;
}

// Each closing-delimiter search step is one unit: the quadratic part of emphasis.
const METERED_RULES: Record<string, Cost> = {
  emStrongRDelimAst: () => 1,
  emStrongRDelimUnd: () => 1,
  delRDelim: () => 1,
  text: addressRunAhead,
  url: addressRunAhead,
};

type InlineRules = Record<string, RegExp>;
type RuleSet = { inline: InlineRules };

const metered = new WeakMap<InlineRules, InlineRules>();

function meteredInlineRules(inline: InlineRules): InlineRules {
  let rules = metered.get(inline);
  if (!rules) {
    rules = { ...inline };
    for (const [name, cost] of Object.entries(METERED_RULES)) {
      const rule = inline[name];
      if (rule) rules[name] = meteredRule(rule, cost);
    }
    metered.set(inline, rules);
  }
  return rules;
}

/** The run as written: escaped text with its line breaks, mention elements kept. */
function plainRun(src: string): Tokens.Text {
  let html = '';
  let last = 0;
  for (const match of src.matchAll(MENTION_ELEMENT)) {
    html += escapeHtml(src.slice(last, match.index)).replace(/\n/g, '<br>') + match[0];
    last = match.index + match[0].length;
  }
  html += escapeHtml(src.slice(last)).replace(/\n/g, '<br>');
  return { type: 'text', raw: src, text: html, escaped: true };
}

export class MeteredLexer extends Lexer {
  #depth = 0;

  constructor(options?: MarkedOptions) {
    super(options);
    // The tokenizer is this lexer's own (made per parse); its rules are swapped for metered ones.
    const tokenizer = (this as unknown as { tokenizer: { rules: RuleSet } }).tokenizer;
    tokenizer.rules = { ...tokenizer.rules, inline: meteredInlineRules(tokenizer.rules.inline) };
  }

  override inlineTokens(src: string, tokens: Token[] = []): Token[] {
    // Nested runs (emphasis content, link labels) rescan their text: that counts too.
    if (this.#depth > 0) {
      spend(src.length);
      return super.inlineTokens(src, tokens);
    }
    const state = { ...this.state };
    meter.spent = 0;
    meter.limit = BASE_BUDGET + BUDGET_PER_CHAR * src.length;
    this.#depth += 1;
    try {
      spend(src.length);
      return super.inlineTokens(src, tokens);
    } catch (error) {
      if (!(error instanceof InlineBudgetExceeded)) throw error;
      Object.assign(this.state, state);
      tokens.length = 0;
      tokens.push(plainRun(src));
      return tokens;
    } finally {
      this.#depth -= 1;
      meter.limit = Number.POSITIVE_INFINITY;
    }
  }
}

export function lexWithBudget(src: string, options?: MarkedOptions): Token[] {
  return new MeteredLexer(options).lex(src);
}
