# SPDX-License-Identifier: MIT
"""Calls that a function's signature does not take, refused in Python's words, with the keyword
meant named where one was misspelt: "unexpected keyword 'agent': did you mean 'agents'?". The
compiled module's functions call refuse() when no binding of theirs takes the arguments; the
package's own functions are wrapped by checked()."""

from __future__ import annotations

import difflib
import functools
import inspect
from typing import Any, Callable, NoReturn, TypeVar

F = TypeVar("F", bound=Callable[..., Any])

_NAMED = (inspect.Parameter.POSITIONAL_OR_KEYWORD, inspect.Parameter.KEYWORD_ONLY)


def refuse(function: Callable[..., Any], called: str, args: tuple[Any, ...],
           kwargs: dict[str, Any]) -> NoReturn:
    """Raises the TypeError of calling `function` (named `called` in the message, as "World()")
    with args and kwargs, which its signature does not take."""
    signature = inspect.signature(function)
    keywords = [name for name, p in signature.parameters.items() if p.kind in _NAMED]
    for keyword in kwargs:
        if keyword not in keywords:
            near = difflib.get_close_matches(keyword, keywords, n=1)
            raise TypeError(f"{called}: unexpected keyword {keyword!r}: " +
                            (f"did you mean {near[0]!r}?" if near else
                             "it takes " + ", ".join(keywords)))
    try:
        signature.bind(*args, **kwargs)
    except TypeError as error:
        raise TypeError(f"{called}: {error}") from None
    raise TypeError(f"{called}: the arguments do not fit {signature}")


def checked(function: F) -> F:
    """`function`, refusing the calls its signature does not take as refuse() does."""
    signature = inspect.signature(function)

    @functools.wraps(function)
    def call(*args: Any, **kwargs: Any) -> Any:
        try:
            signature.bind(*args, **kwargs)
            fits = True
        except TypeError:
            fits = False
        if not fits:
            # Outside the handler, so that the refusal is not shown as raised while handling
            # inspect's own TypeError.
            refuse(function, f"{function.__name__}()", args, kwargs)
        return function(*args, **kwargs)

    return call  # type: ignore[return-value]
